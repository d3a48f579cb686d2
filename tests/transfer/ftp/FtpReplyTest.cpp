/*
 * Checks the FTP reply parsers one by one against tables of reply text. TakeReply cuts one
 * complete reply, single or multi-line, from the front of a byte buffer and leaves the rest. It
 * throws BadReply on text with no valid code. The other parsers read one reply's text and return a
 * port, passive address, size, hash or feature set, or nothing when the text does not fit. None of
 * them needs a connection or any earlier call.
 */
#include "transfer/ftp/FtpReply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

// The reply parsers on their own: one table of reply text and result per parser, with the odd
// and hostile forms servers send.

namespace {

using namespace Sumirel::Ftp;

// Sixty-four hex digits, the length of a SHA-256 hash written in hex.
const std::string kSha256(64, 'a');

// A multi-line reply starts with its code and a dash. It ends only at a line holding the same code
// followed by a space or by nothing; lines with other codes or dashes inside do not end it. Until
// a full reply has arrived the inbox is left as it was, so a caller can append bytes and try
// again.
TEST(TakeReply, TakesOneWholeReplyAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::string inbox;
        std::optional<int> code;  // nothing: incomplete, the inbox untouched
        std::string text;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"one line", "220 ready\r\n", 220, "220 ready", ""},
        {"lone LF", "220 ready\n", 220, "220 ready", ""},
        {"the code alone", "220\r\n", 220, "220", ""},
        {"no line end yet", "220 rea", std::nullopt, "", ""},
        {"a CR without its LF", "220 ready\r", std::nullopt, "", ""},
        {"two replies: the first", "150 go\r\n226 done\r\n", 150, "150 go", "226 done\r\n"},
        {"multi-line", "211-Features\r\n EPSV\r\n211 End\r\n", 211,
         "211-Features\r\n EPSV\r\n211 End", ""},
        {"multi-line ending in the code alone", "211-x\r\n211\r\n", 211, "211-x\r\n211", ""},
        {"other codes and dashes inside", "230-Hi\r\n220 no\r\n230-still\r\n230 done\r\nrest", 230,
         "230-Hi\r\n220 no\r\n230-still\r\n230 done", "rest"},
        {"mixed line ends", "220-a\n220 b\r\n", 220, "220-a\n220 b", ""},
        {"multi-line not complete", "211-Features\r\n EPSV\r\n", std::nullopt, "", ""},
    };
    // The inbox is passed by reference and the reply is cut from its front, so what remains is any
    // bytes after it, as the 150 then 226 row shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray inbox = QByteArray::fromStdString(c.inbox);
        const std::optional<Reply> reply = TakeReply(inbox);
        ASSERT_EQ(reply.has_value(), c.code.has_value());
        if (reply) {
            EXPECT_EQ(reply->code, *c.code);
            EXPECT_EQ(reply->text, c.text);
            EXPECT_EQ(inbox.toStdString(), c.rest);
        } else {
            EXPECT_EQ(inbox.toStdString(), c.inbox);
        }
    }
}

// A line must open with exactly three digits followed by a space, a dash or the line end. 099 and
// 600 are refused as codes, and any of these forms throws instead of yielding nothing.
TEST(TakeReply, RefusesWhatIsNoReply) {
    for (const std::string line : {"hello\r\n", "2200 four digits\r\n", "099 low\r\n",
                                   "600 high\r\n", "22 short\r\n", "220_x\r\n", "\r\n"}) {
        SCOPED_TRACE(line);
        QByteArray inbox = QByteArray::fromStdString(line);
        EXPECT_THROW(TakeReply(inbox), BadReply);
    }
}

// The three delimiters before the port and the one after must be the same character, whatever it
// is. The port must lie within 1 to 65535, so 0, 65536 and a six-digit number are refused, as are
// two delimiters, mixed ones and blanks.
TEST(ParseEpsv, ReadsThePortBetweenAnyRepeatedDelimiter) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const std::vector<Case> cases = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 (!!!1234!)", 1234},
        {"229 (###21#)", 21},
        {"229 ok (|||65535|) and more", 65535},
        {"229 (|||0|)", std::nullopt},
        {"229 (|||65536|)", std::nullopt},
        {"229 (|||123456|)", std::nullopt},
        {"229 (||6446|)", std::nullopt},
        {"229 (|!|6446|)", std::nullopt},
        {"229 (   6446 )", std::nullopt},
        {"229 (|||abc|)", std::nullopt},
        {"229 Entering Extended Passive Mode", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseEpsv(c.text), c.port) << c.text;
    }
}

// The last two numbers give the port as high times 256 plus low: 19,137 gives 19 × 256 + 137 =
// 5001, and 4,1 gives 1025. Each number must fit a byte, so 256 is refused, and so is port 0 from
// 0,0; five numbers or letters give nothing.
TEST(ParsePasv, ReadsSixNumbersWithOrWithoutParentheses) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        std::uint16_t port;
    };
    const std::vector<Case> cases = {
        {"227 Entering Passive Mode (192,168,1,2,19,137)", "192.168.1.2", 5001},
        {"227 Entering Passive Mode 10,0,0,1,4,1", "10.0.0.1", 1025},
        {"227 =127,0,0,1,0,21", "127.0.0.1", 21},
        {"227 Entering Passive Mode (256,0,0,1,4,1)", nullptr, 0},
        {"227 Entering Passive Mode (127,0,0,1,0,0)", nullptr, 0},
        {"227 Entering Passive Mode (127,0,0,1,4)", nullptr, 0},
        {"227 Entering Passive Mode", nullptr, 0},
        {"227 Entering Passive Mode (a,b,c,d,e,f)", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<PassiveAddress> parsed = ParsePasv(c.text);
        ASSERT_EQ(parsed.has_value(), c.address != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->address, QHostAddress(QString::fromLatin1(c.address)));
            EXPECT_EQ(parsed->port, c.port);
        }
    }
}

// Only a 213 reply counts. The number must be all digits with trailing blanks allowed, and 18
// digits still fit the signed 64-bit result.
TEST(ParseSize, ReadsTheNumberOfA213Reply) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {"213 1234", 1234},       {"213 0", 0},
        {"213 1234  ", 1234},     {"213 999999999999999999", 999999999999999999},
        {"213 -5", std::nullopt}, {"213 12abc", std::nullopt},
        {"213 ", std::nullopt},   {"550 1234", std::nullopt},
    };
    for (const auto& [text, size] : cases) {
        EXPECT_EQ(ParseSize(text), size) << text;
    }
}

// Words are split on blanks, and the first word exactly hexLength hex digits long wins, lowered.
// The algorithm name and the 0-99 range are passed over for being the wrong length, while 63
// letters, or a g among 32 characters, give nothing.
TEST(ParseHash, TakesTheFirstWordOfTheRightLengthInLowerCase) {
    struct Case {
        std::string text;
        int hexLength;
        std::optional<std::string> hash;
    };
    const std::string md5 = "0123456789ABCDEF0123456789abcdef";
    const std::vector<Case> cases = {
        {"213 SHA-256 0-99 " + kSha256 + " page.html", 64, kSha256},
        {"213 " + std::string(40, 'F'), 40, std::string(40, 'f')},
        {"213 MD5 0-5 " + md5 + " a name with spaces", 32, "0123456789abcdef0123456789abcdef"},
        {"213  " + md5 + "  ", 32, "0123456789abcdef0123456789abcdef"},
        {"213 " + std::string(63, 'a'), 64, std::nullopt},
        {"213 " + std::string(31, 'a') + "g", 32, std::nullopt},
        {"213 SHA-256 0-99", 64, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHash(c.text, c.hexLength), c.hash) << c.text;
    }
}

// Each line's first word, upper-cased, becomes a feature and anything after it is dropped, so REST
// STREAM gives REST. The algorithms after HASH are split on semicolons and added as "HASH name",
// with the star after SHA-256 removed. The frame lines, blank lines and a one-line reply add
// nothing.
TEST(ParseFeatures, ListsEachLinesFirstWordAndTheHashAlgorithms) {
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> features;
    };
    const std::vector<Case> cases = {
        {"CR LF",
         "211-Features:\r\n EPSV\r\n SIZE\r\n HASH SHA-256*;SHA-1;MD5\r\n211 End",
         {"EPSV", "SIZE", "HASH", "HASH SHA-256", "HASH SHA-1", "HASH MD5"}},
        {"lone LF, lower case",
         "211-Features:\n mdtm\n xsha256\n hash sha-256;md5\n211 End",
         {"MDTM", "XSHA256", "HASH", "HASH SHA-256", "HASH MD5"}},
        {"parameters and blank lines",
         "211-Ext\r\n\r\n REST STREAM\r\n   \r\n HASH\r\n211 End",
         {"REST", "HASH"}},
        {"one line, no features", "211 No features", {}},
        {"the frame only", "211-Features:\r\n211 End", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFeatures(c.text), c.features) << c.name;
    }
}

}  // namespace
