#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files, through OpenSSL's libcrypto (no Qt). A file is
// read in pieces, so a large picture never sits in memory whole.

#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace Sumirel {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(std::string_view bytes);
    // The digest as 64 lower-case hex digits. Ends the computation: call Update no more.
    std::string HexDigest();

private:
    // OpenSSL's, which uses the processor's SHA instructions where it has them: a site's
    // pictures are hashed at every upload.
    evp_md_ctx_st* context_;
};

// The SHA-256 of `bytes`, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// What a file held when it was read: its size and SHA-256 (lower-case hex), from one reading.
struct FileDigest {
    std::int64_t Size = 0;
    std::string Sha256;
};

// Reads the file (a Shift-JIS name, as every file name) in pieces. Anything but a regular
// file is refused without waiting on it. Throws FileError.
FileDigest DigestFile(const std::string& fileName);

// True for 64 lower-case hex digits, the form Sha256Hex gives.
bool IsSha256Hex(std::string_view text);

}  // namespace Sumirel
