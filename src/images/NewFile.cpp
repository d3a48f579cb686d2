/*
 * Creates a folder and any missing parents; an existing folder is no error, and a failure becomes
 * a FileError for writing that folder.
 */
#include "images/NewFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace Sumirel {

void MakeFolders(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(folder), ec);
    if (ec) {
        throw FileError(FileError::Operation::Write, folder, ec.message());
    }
}

}  // namespace Sumirel
