/*
 * Checks the pure helpers that name and place remote files and compare server fingerprints, plus
 * one check that every transfer message text converts cleanly. TemporaryName, IsInsideRemoteFolder
 * with RemoteFoldersOf, FingerprintKind and SameFingerprint are each driven by a table of inputs
 * and expected results. Each failure streams its input, so the failing row is named.
 */
#include "transfer/TransferFacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MessageCheck.h"
#include "transfer/TransferMessages.h"

namespace {

using namespace Sumirel;

// The folder part is kept and only the last component changes: a dot is prefixed and .sumirel-part
// appended. For example, site/diary/index.html becomes site/diary/.index.html.sumirel-part, and a
// name that already starts with a dot gains a second one.
TEST(TemporaryName, HidesTheFileInItsOwnFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Diary.html", ".Diary.html.sumirel-part"},
        {"site/diary/index.html", "site/diary/.index.html.sumirel-part"},
        {"/abs/a.html", "/abs/.a.html.sumirel-part"},
        {".hidden", "..hidden.sumirel-part"},
    };
    for (const auto& [name, temporary] : cases) {
        EXPECT_EQ(TemporaryName(name), temporary) << name;
    }
}

// Only relative paths whose components are all non-empty and neither . nor .. are accepted. The
// NUL case is built with an explicit length of 3, because a plain literal would end at the NUL.
TEST(IsInsideRemoteFolder, RelativeFoldersOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Diary.html", true},
        {"archive/202405.html", true},
        {"a/b/c.jpg", true},
        {".hidden", true},
        {"", false},
        {"/abs.html", false},
        {"../up.html", false},
        {"archive/../../up.html", false},
        {"archive//202405.html", false},
        {"archive/", false},
        {"./a.html", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& [name, inside] : cases) {
        EXPECT_EQ(IsInsideRemoteFolder(name), inside) << name;
    }
    // RemoteFoldersOf lists each ancestor folder from the top down, without the file itself; a
    // bare file name has none.
    EXPECT_EQ(RemoteFoldersOf("a/b/c.html"), (std::vector<std::string>{"a", "a/b"}));
    EXPECT_TRUE(RemoteFoldersOf("c.html").empty());
}

// A SHA256: prefix in either case, even after a leading space and with nothing after it, means a
// host key. Anything else, including a near miss like SHA25:, is taken as a certificate
// fingerprint.
TEST(FingerprintKind, TheSha256FormIsAHostKeys) {
    const std::vector<std::pair<std::string, IdentityKind>> cases = {
        {"SHA256:n4lrSgKQfeBTcnVEN6eMoB4gVc7Hn3PPoOQmYpOZb1A", IdentityKind::HostKey},
        {"sha256:abc", IdentityKind::HostKey},
        {" SHA256:abc", IdentityKind::HostKey},
        {"SHA256:", IdentityKind::HostKey},
        {"AB:CD:EF", IdentityKind::Certificate},
        {"SHA25:abc", IdentityKind::Certificate},
        {"", IdentityKind::Certificate},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(FingerprintKind(text), kind) << text;
    }
}

// Certificate fingerprints match regardless of case. For host keys, the prefix may be lower case
// and a trailing '=' is tolerated. The digest itself is compared case-sensitively, and a shortened
// digest (20 of its characters) does not match.
TEST(SameFingerprint, ComparesAsTheShownKindIsCompared) {
    const std::string key = "SHA256:n4lrSgKQfeBTcnVEN6eMoB4gVc7Hn3PPoOQmYpOZb1A";
    struct Case {
        std::string given;
        std::string shown;
        bool same;
    };
    const std::vector<Case> cases = {
        {"ab:cd:ef", "AB:CD:EF", true},
        {"AB:CD:EE", "AB:CD:EF", false},
        {"", "", false},
        {key, key, true},
        {"sha256:" + key.substr(7) + "=", key, true},
        {"SHA256:" + key.substr(7, 20), key, false},
        {"SHA256:N4LRSGKQFEBTCNVEN6EMOB4GVC7HN3PPOOQMYPOZB1A", key, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFingerprint(c.given, c.shown), c.same) << c.given << " / " << c.shown;
    }
}

// An empty vector means MessagesNotConverted found no text among TransferMessages::All() that
// fails to read back.
TEST(TransferMessages, EveryTextReadsBackUnchanged) {
    EXPECT_EQ(SumirelTest::MessagesNotConverted(TransferMessages::All()),
              std::vector<std::string>());
}

}  // namespace
