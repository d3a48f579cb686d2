/*
 * Checks the readers of SFTP reply bodies (AttributesOf, StatusOf, HandleOf and IsOk), each of
 * which takes a Reply made of a packet type and a body and gives back an optional value or a bool.
 * The test builds every body by hand from big-endian 32- and 64-bit integers and length-prefixed
 * strings, so each case spells out the exact bytes a reader must walk through.
 */
#include "transfer/sftp/SftpWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

// The answers the pipelined requests read. A misread one is not caught by the upload's other
// checks, which ask once more when an answer does not show what they expect: it would only
// cost round trips.

namespace {

using Sumirel::Sftp::AttributesOf;
using Sumirel::Sftp::HandleOf;
using Sumirel::Sftp::IsOk;
using Sumirel::Sftp::Packet;
using Sumirel::Sftp::Reply;
using Sumirel::Sftp::StatusOf;

// Writes four bytes, most significant first: 258 gives 00 00 01 02.
std::string U32(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    }
    return bytes;
}

// Writes the high word, then the low word, so 5'000'000'000 (above 32 bits) comes out as 00 00 00
// 01 followed by the low 32 bits.
std::string U64(std::uint64_t value) {
    return U32(static_cast<std::uint32_t>(value >> 32)) + U32(static_cast<std::uint32_t>(value));
}

// Writes a string as its 32-bit length, then its bytes: Str("a") gives 00 00 00 01 'a'.
std::string Str(const std::string& text) {
    return U32(static_cast<std::uint32_t>(text.size())) + text;
}

TEST(SftpWire, ReadsTheSizeWhateverAttributesComeWithIt) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::uint64_t> size;  // nothing: no size; the answer itself is readable
        bool readable;
    };
    const std::uint64_t big = 5'000'000'000ULL;
    // Each body is a flags word followed only by the fields those flags announce, in the order the
    // case names give. A reader must skip the fields it does not need to find the ones after them.
    // The last case announces a size but holds only four of its eight bytes.
    const Case cases[] = {
        {"size only", U32(0x1) + U64(big), big, true},
        {"size, owner, permissions, times",
         U32(0x1 | 0x2 | 0x4 | 0x8) + U64(42) + U32(1000) + U32(1000) + U32(0100644) + U32(1) +
             U32(2),
         42, true},
        {"with extended attributes after them",
         U32(0x1 | 0x4 | 0x80000000) + U64(7) + U32(0100644) + U32(1) + Str("a") + Str("b"), 7,
         true},
        {"no size", U32(0x4) + U32(040755), std::nullopt, true},
        {"cut short", U32(0x1) + U32(0), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto attributes = AttributesOf(Reply{Packet::Attrs, c.body});
        ASSERT_EQ(attributes.has_value(), c.readable);
        if (attributes) {
            EXPECT_EQ(attributes->size, c.size);
        }
    }
    // A Status reply gives no attributes, even though its bytes could be read as a flags word and
    // more.
    EXPECT_FALSE(AttributesOf(Reply{Packet::Status, U32(2) + Str("No such file") + Str("")}));
}

TEST(SftpWire, ReadsStatusesAndHandles) {
    const auto refused =
        StatusOf(Reply{Packet::Status, U32(3) + Str("Permission denied") + Str("")});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, 3U);
    EXPECT_EQ(refused->message, "Permission denied");
    // Servers of version 3 may send the code alone.
    EXPECT_TRUE(IsOk(Reply{Packet::Status, U32(0)}));
    EXPECT_FALSE(IsOk(Reply{Packet::Status, U32(4)}));
    EXPECT_FALSE(IsOk(Reply{Packet::Handle, Str("h")}));
    // Two bytes are too few for the four-byte status code.
    EXPECT_FALSE(StatusOf(Reply{Packet::Status, std::string("\0\0", 2)}));

    EXPECT_EQ(HandleOf(Reply{Packet::Handle, Str(std::string("\0\1", 2))}), std::string("\0\1", 2));
    // The length claims nine bytes, but only three follow.
    EXPECT_FALSE(HandleOf(Reply{Packet::Handle, U32(9) + "abc"}));
    EXPECT_FALSE(HandleOf(Reply{Packet::Status, U32(0)}));
}

}  // namespace
