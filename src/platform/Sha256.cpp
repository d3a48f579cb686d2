/*
 * Wraps an OpenSSL EVP digest context for SHA-256: the constructor starts it, Update feeds bytes
 * and HexDigest finishes it and spells the result in lower-case hex. Sha256Hex does all three for
 * one buffer. DigestFile opens the file without blocking, refuses anything but a regular file,
 * then hashes it in 64 KiB pieces while summing its size.
 */
#include "Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "FileIO.h"

namespace Sumirel {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    // A failed allocation or initialisation is thrown as bad_alloc, so no object with an unusable
    // context is ever made.
    if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Update(std::string_view bytes) {
    EVP_DigestUpdate(context_, bytes.data(), bytes.size());
}

std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives two digits, high nibble first: 0xa5 becomes "a5".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xf]);
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.HexDigest();
}

FileDigest DigestFile(const std::string& fileName) {
    const auto fail = [&fileName](int error) {
        throw FileError(FileError::Operation::Read, fileName, std::strerror(error));
    };
    // With O_NONBLOCK, a FIFO with no writer opens at once instead of blocking, and the fstat
    // check below then refuses it.
    const int fd = ::open(NativePath(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        fail(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        // A directory is reported as EISDIR, any other kind of file as EINVAL.
        fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    Sha256 hash;
    FileDigest digest;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // An interrupted read is retried.
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        if (got == 0) {
            break;
        }
        hash.Update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        digest.Size += got;
    }
    digest.Sha256 = hash.HexDigest();
    return digest;
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace Sumirel
