/*
 * Checks the Sha256 hasher against known vectors, both in one call and fed through Update in
 * pieces of several sizes. It also checks that DigestFile gives a file's size and digest and
 * refuses things that are not regular files. IsSha256Hex accepts only the exact lowercase hex
 * form.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/Errors.h"
#include "platform/Sha256.h"
#include "support/TempDir.h"

namespace {

using namespace Sumirel;
using SumirelTest::TempDir;

// One million 'a's is a long known vector, and it is reused below as file content.
const std::string kMillionA(1000000, 'a');

struct Vector {
    const char* name;
    std::string input;
    const char* digest;
};

// The examples of FIPS 180-4 and its companion test vectors.
const Vector kVectors[] = {
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million a", kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, KnownVectorsWholeAndInPieces) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256Hex(v.input), v.digest) << v.name;
        // Pieces that straddle block ends and the padding's 56-byte boundary.
        for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u, 4097u}) {
            Sha256 hash;
            // The last piece is clipped by substr. For empty input Update is never called, so a
            // fresh hash must already give the empty digest.
            for (std::size_t at = 0; at < v.input.size(); at += piece) {
                hash.Update(std::string_view(v.input).substr(at, piece));
            }
            EXPECT_EQ(hash.HexDigest(), v.digest) << v.name << " in pieces of " << piece;
        }
    }
}

TEST(Sha256Test, FileDigestAndRefusals) {
    TempDir dir;
    // The trailing NUL shows the file is read as bytes, not as a C string, giving 1000001 bytes.
    const std::string file = dir.Write("big.jpg", kMillionA + std::string(1, '\0'));
    const FileDigest digest = DigestFile(file);
    EXPECT_EQ(digest.Size, 1000001);
    EXPECT_EQ(digest.Sha256, Sha256Hex(kMillionA + std::string(1, '\0')));
    EXPECT_EQ(DigestFile(dir.Write("empty", "")).Sha256, kVectors[1].digest);

    EXPECT_THROW(DigestFile(dir.File("missing")), FileError);
    // The temp dir itself is a directory, which is refused.
    EXPECT_THROW(DigestFile(dir.Path().string()), FileError);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(DigestFile(fifo), FileError);  // refused at once, never waiting for a writer
}

TEST(Sha256Test, HexForm) {
    EXPECT_TRUE(IsSha256Hex(kVectors[0].digest));
    // One character short of 64 fails.
    EXPECT_FALSE(IsSha256Hex(std::string(kVectors[0].digest).substr(1)));
    // Uppercase hex is refused.
    EXPECT_FALSE(IsSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // A character that is not hex fails even at full length.
    EXPECT_FALSE(IsSha256Hex(std::string(63, '0') + "g"));
}

}  // namespace
