#include "WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "FileIO.h"
#include "PlatformMessages.h"

namespace Sumirel {

namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

}  // namespace

LockBusyError::LockBusyError(const std::string& diaryFileName)
    : PlatformError(PlatformMessages::kLockBusyPrefix + diaryFileName +
                    PlatformMessages::kLockBusySuffix) {}

std::string WriterLock::LockFileName(const std::string& diaryFileName) {
    // Every name of one diary (a link to it, a path through "..") must lead to one lock, so
    // the lock is named after the file the name resolves to.
    std::filesystem::path diary = NativePath(diaryFileName);
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(diary, ec);
    if (!ec && !resolved.empty()) {
        diary = resolved;
    }
    return TextFromNativePath(diary.parent_path() / ("." + diary.filename().native() + ".lock"));
}

WriterLock::WriterLock(const std::string& diaryFileName, std::chrono::milliseconds wait) {
    const std::string lockName = LockFileName(diaryFileName);
    // O_NONBLOCK: a FIFO planted under the lock file's name must not make us wait in open.
    // O_NOFOLLOW: a link planted there must not make us create or lock a file elsewhere.
    // The owner alone may open it: anyone who can open a lock file can hold its lock.
    const auto native = NativePath(lockName);
    fd_ = ::open(native.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        // flock needs no write permission: a lock file made by another user still serves.
        fd_ = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd_ < 0) {
        throw FileError(FileError::Operation::Write, lockName, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw FileError(FileError::Operation::Write, lockName, PlatformMessages::kNotRegularFile);
    }
    if (info.st_uid == ::geteuid() && (info.st_mode & 0077) != 0) {
        // A lock file left by an older version: others could open it and hold the lock.
        ::fchmod(fd_, 0600);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            if (error != EWOULDBLOCK) {
                throw FileError(FileError::Operation::Write, lockName, std::strerror(error));
            }
            throw LockBusyError(diaryFileName);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

WriterLock::~WriterLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the only descriptor lets the lock go
    }
}

}  // namespace Sumirel
