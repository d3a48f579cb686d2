#pragma once
// Creating a file under a name nobody uses yet, whole or not at all.

#include <string>
#include <string_view>

namespace Sumirel {

// Writes `bytes` to a temporary file in the folder of `fileName`, flushes it and gives it the
// name only when nothing exists under it, so an existing file is never replaced and a reader
// never sees half a file. False when the name is taken (nothing is left behind then); throws
// FileError when the file cannot be written.
bool WriteNewFileAtomic(const std::string& fileName, std::string_view bytes);

// Makes the folder and the folders above it that are missing. Throws FileError.
void MakeFolders(const std::string& folder);

}  // namespace Sumirel
