#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files, plain C++. A file is read in pieces, so a large
// picture never sits in memory whole.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Sumirel {

class Sha256 {
public:
    Sha256();
    void Update(std::string_view bytes);
    // The digest as 64 lower-case hex digits. Ends the computation: call Update no more.
    std::string HexDigest();

private:
    void Compress(const unsigned char* block);

    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes taken so far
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
