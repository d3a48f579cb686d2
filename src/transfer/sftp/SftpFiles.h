#pragma once
// The SFTP requests of an upload: changing folder, sending a file under its temporary name,
// checking its size and renaming it into place, and listing, reading and removing what the
// server holds. Blocking; run on the thread of a
// blocking call.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "transfer/LocalSource.h"
#include "transfer/sftp/SshSession.h"

namespace Sumirel::Sftp {

// Resolves `folder` against the current folder and makes it the current one.
void ChangeFolder(Connection& c, const std::string& folder);
// `name` is as the server reads it (UTF-8), `shown` as the messages name it (Shift-JIS).
// Sends the local file under the temporary name of `name` into the current folder and checks
// its size. A failure removes the temporary file where it can.
void StageFile(Connection& c, LocalSource& local, const std::string& localPath,
               const std::string& name, const std::string& shown);
// Renames the staged file over `name` (moving the live file aside where the server will not
// replace it), then checks the size under `name` and that the temporary name is gone.
void PlaceFile(Connection& c, std::int64_t size, const std::string& name, const std::string& shown);
// Removes the temporary file of `name`, and a moved-aside copy (put back when `name` is
// missing).
Leftovers TidyFile(Connection& c, const std::string& name);
// Makes the folder `name` under the current folder unless a folder of that name is there.
void MakeFolder(Connection& c, const std::string& name, const std::string& shown);
// The entries of the folder `name` under the current folder (the current one when empty), names
// as the server sent them (UTF-8). Nothing when the server will not open it.
std::optional<std::vector<RemoteEntry>> ListEntries(Connection& c, const std::string& name,
                                                    const std::string& shown);
// The bytes of the file `name`, at most `maxBytes` of them; nothing when there is no such file.
std::optional<std::string> FetchFile(Connection& c, const std::string& name,
                                     const std::string& shown, std::size_t maxBytes);
// Removes the file `name`.
void RemoveFile(Connection& c, const std::string& name, const std::string& shown);
// A name that cannot be a file's under the current folder: one that is empty, starts with
// "/", has an empty, "." or ".." part, or holds a NUL.
bool HasBadName(const std::string& name);

}  // namespace Sumirel::Sftp
