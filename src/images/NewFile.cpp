#include "images/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace Sumirel {

namespace {

[[noreturn]] void Fail(const std::string& fileName, int error) {
    throw FileError(FileError::Operation::Write, fileName, std::strerror(error));
}

// Gives the temporary file its name unless the name is taken. Some file systems cannot
// rename without replacing; a hard link then claims the name just as exclusively.
int ClaimName(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (::link(from, to) != 0) {
        return errno;
    }
    ::unlink(from);
    return 0;
}

}  // namespace

bool WriteNewFileAtomic(const std::string& fileName, std::string_view bytes) {
    const std::filesystem::path path = NativePath(fileName);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string tempName = (folder / ("." + path.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(fileName, errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = ClaimName(tempName.c_str(), path.c_str());
    }
    if (error != 0) {
        ::unlink(tempName.c_str());
        if (error == EEXIST) {
            return false;
        }
        Fail(fileName, error);
    }
    return true;
}

void MakeFolders(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(folder), ec);
    if (ec) {
        Fail(folder, ec.value());
    }
}

}  // namespace Sumirel
