#pragma once
// Folders for the pictures of entries.

#include <string>

namespace Sumirel {

// Makes the folder and the folders above it that are missing. Throws FileError.
void MakeFolders(const std::string& folder);

}  // namespace Sumirel
