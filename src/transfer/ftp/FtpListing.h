#pragma once
// Reading a folder listing an FTP server sends: MLSD lines (RFC 3659, machine-readable) and
// LIST lines, which follow no standard; what servers send in practice is the Unix `ls -l`
// form and, from Windows servers, the DOS form. Plain C++, bytes in and out: a name is kept
// as the server sent it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/UploadClient.h"

namespace Sumirel::Ftp {

using Sumirel::RemoteEntry;

// One MLSD line: "fact=value;fact=value; name". Fact names and the type's value are compared
// without regard to case; the name is everything after the first space, spaces and ';'
// included. Nothing for the folder itself and its parent (type cdir, pdir), "." and "..",
// and a line that is no MLSD entry.
std::optional<RemoteEntry> ParseMlsdLine(std::string_view line);

// One LIST line in the Unix form ("-rw-r--r-- 1 owner group 1234 May 20 12:34 name", the
// group may be missing, the date may end in a year instead of a time) or the DOS form
// ("05-20-24  12:34PM  <DIR>  name", "05-20-2024  12:34  1234 name"). A link's name is the
// part before " -> ". Nothing for "total" lines, "." and "..", devices, and lines in no
// known form. Trailing blanks are dropped from the name.
std::optional<RemoteEntry> ParseListLine(std::string_view line);

// Every entry of a whole listing (lines ending in CR LF or LF), in its order.
std::vector<RemoteEntry> ParseMlsd(std::string_view listing);
std::vector<RemoteEntry> ParseList(std::string_view listing);

}  // namespace Sumirel::Ftp
