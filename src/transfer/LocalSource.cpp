/*
 * Opens a local file read-only for upload, rejects anything that is not a regular file, and
 * records its size at construction. Read and Rewind then work on that one descriptor, and the
 * destructor closes it. Every failure is thrown as a Final UploadError carrying a read FileError
 * message with the path and the system's reason converted to Shift-JIS.
 */
#include "transfer/LocalSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstring>

#include "platform/FileIO.h"
#include "platform/qt/ShiftJisCodec.h"
#include "transfer/TransferMessages.h"
#include "transfer/UploadClient.h"

namespace Sumirel {

namespace {

std::string SystemReason(int error) {
    return ToShiftJis(QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

LocalSource::LocalSource(const std::string& path) : path_(path) {
    // The path is Shift-JIS text, as the settings hold it; the file system's name may differ.
    fd_ = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // O_NONBLOCK keeps the open from waiting on a FIFO or device before the regular-file check can
    // reject it.
    if (fd_ < 0) {
        Fail(SystemReason(errno));
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        Fail(SystemReason(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        Fail(TransferMessages::kNotRegularFile);
    }
    size_ = status.st_size;
}

LocalSource::~LocalSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t LocalSource::Read(char* buffer, std::int64_t capacity) {
    for (;;) {
        // A result of 0 means end of file. EINTR is retried; any other error throws.
        const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(capacity));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            Fail(SystemReason(errno));
        }
    }
}

void LocalSource::Rewind() {
    // lseek returns the new offset, so anything but 0 is a failure.
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        Fail(SystemReason(errno));
    }
}

// Always throws and never returns.
void LocalSource::Fail(const std::string& reason) const {
    throw UploadError(UploadError::Kind::Final,
                      FileError(FileError::Operation::Read, path_, reason).what());
}

}  // namespace Sumirel
