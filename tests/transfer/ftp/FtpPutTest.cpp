// Put against a real FTP server on the loopback interface: the temporary name and the
// rename into place, the checks of what arrived, and what a failed file leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/Caught.h"
#include "support/FtpServer.h"
#include "support/Noise.h"
#include "support/TempDir.h"
#include "transfer/ftp/FtpClient.h"

namespace {

using Sumirel::CheckResult;
using Sumirel::FtpClient;
using Sumirel::Leftovers;
using Sumirel::PutResult;
using Sumirel::UploadError;
using SumirelTest::FtpServer;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

// Runs a callable and yields the UploadError it threw, or nothing when it returned; every failing
// Put below is inspected through it, kind and message included.
constexpr auto ErrorOf = &SumirelTest::Caught<UploadError>;

// Logs in on the loopback address at the port the test server picked. The default user may store
// and rename; the tests pass "reader" to have storage refused and "norename" to have renames
// refused.
void Connect(FtpClient& client, const FtpServer& server, const std::string& user = "writer") {
    client.Options.Host = "127.0.0.1";
    client.Options.UserID = user;
    client.Options.Password = "secret";
    client.Options.Port = server.Port();
    client.Connect();
}

// The commands about files the server saw, in order (no login, no data connections).
std::vector<std::string> FileCommands(const FtpServer& server) {
    std::vector<std::string> commands;
    for (const std::string& command : server.Commands()) {
        // The four verbs have distinct prefixes, so each command is kept at most once; rfind from
        // position 0 only tests for the prefix.
        for (const char* verb : {"STOR ", "RNFR ", "RNTO ", "DELE "}) {
            if (command.rfind(verb, 0) == 0) {
                commands.push_back(command);
            }
        }
    }
    return commands;
}

// Reads a file as it lies under the server's root; the name may include a subfolder.
std::string Stored(const FtpServer& server, const std::string& name) {
    return ReadBytes((server.Root() / name).string());
}

// Every test goes through here, so all noise differs only in size.
std::string Noise(std::size_t size) {
    return SumirelTest::Noise(size, 987);
}

// Each case gets a fresh server and checks the exact STOR, RNFR, RNTO and DELE sequence. It then
// checks that page.html holds the new bytes and is the only file left, so neither the part nor a
// moved-aside copy survives.
TEST(FtpPut, RenamesIntoPlaceWhateverTheServerAllows) {
    struct Case {
        const char* name;
        FtpServer::Options options;
        bool oldFileThere;
        std::vector<std::string> commands;
        bool storedInPlace;
        std::string user = "writer";
    };
    // Two server behaviours drive the fallback cases: refuseOver rejects a rename onto an existing
    // name, and noRename rejects renames altogether.
    FtpServer::Options refuseOver;
    refuseOver.refuseRenameOver = true;
    FtpServer::Options noRename;
    noRename.noRename = true;
    // The upload first goes to a hidden name built from the target with a leading dot and a
    // suffix; the moved-aside copy follows the same pattern with another suffix.
    const std::string part = ".page.html.sumirel-part";
    const std::string old = ".page.html.sumirel-old";
    // RNTO goes out with RNFR, unseen; after a refused RNFR the server refuses it as well.
    const std::vector<Case> cases = {
        {"nominal: over the old page",
         {},
         true,
         {"STOR " + part, "RNFR " + part, "RNTO page.html"},
         false},
        {"nominal: a new page",
         {},
         false,
         {"STOR " + part, "RNFR " + part, "RNTO page.html"},
         false},
        {"server refuses to rename over a file: the old one is moved aside, never deleted "
         "before the new one is in place",
         refuseOver,
         true,
         {"STOR " + part, "RNFR " + part, "RNTO page.html", "DELE " + old, "RNFR page.html",
          "RNTO " + old, "RNFR " + part, "RNTO page.html", "DELE " + old},
         false},
        {"server cannot rename: stored in place, with a note",
         noRename,
         true,
         {"STOR " + part, "RNFR " + part, "RNTO page.html", "DELE " + part, "STOR page.html"},
         true},
        {"user may not rename: the old page is not deleted before it is stored over",
         {},
         true,
         {"STOR " + part, "RNFR " + part, "RNTO page.html", "DELE " + part, "STOR page.html"},
         true,
         "norename"},
    };
    // The local file is written once; only the server side changes from case to case.
    TempDir local;
    const std::string path = local.Write("page.html", "<p>new</p>\r\n");
    // In the refuseOver case the first RNTO fails. Any stale aside copy is then deleted, the live
    // page is renamed aside, and the part is renamed in. Only after that is the aside copy
    // deleted, so the old page is never removed before the new one holds the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server(c.options);
        // The old page goes into the server root before connecting, so the rename has a target to
        // replace.
        if (c.oldFileThere) {
            local.Write("old", "<p>old</p>\r\n");
            std::filesystem::copy_file(local.File("old"), server.Root() / "page.html");
        }
        FtpClient client;
        // When renaming is refused, the part is deleted and the file is stored straight over the
        // final name. The result flags this as StoredInPlace and reports it through exactly one
        // note; the old page is not deleted first.
        std::vector<std::string> notes;
        client.OnNote = [&](const std::string& note) { notes.push_back(note); };
        Connect(client, server, c.user);
        const PutResult result = client.Put(path, "page.html");
        client.Disconnect();
        EXPECT_EQ(FileCommands(server), c.commands);
        EXPECT_EQ(result.StoredInPlace, c.storedInPlace);
        // The default server offers size checking but no hash, so every case here expects a size
        // check only.
        EXPECT_EQ(result.Check, CheckResult::Size);
        EXPECT_EQ(notes.size(), c.storedInPlace ? 1u : 0u);
        EXPECT_EQ(Stored(server, "page.html"), "<p>new</p>\r\n");
        // ElementsAre fails on any extra file, which is what catches a stray part or aside copy.
        EXPECT_THAT(server.Files(), ElementsAre("page.html"));
    }
}

// Each case uploads 700000 bytes over an existing page. The hash used follows what the server
// offers: SHA-256 when HASH or XSHA256 is there, then SHA-1, then MD5. A size or hash that
// disagrees fails the file finally while the old page stays live.
TEST(FtpPut, ChecksSizeAndTheHashTheServerOffers) {
    struct Case {
        const char* name;
        FtpServer::Options options;
        std::optional<CheckResult> check;  // nothing: the file fails
        std::string hashName;
    };
    // Builds one Options value from a setter, so each row changes just the fields it names.
    const auto with = [](std::function<void(FtpServer::Options&)> set) {
        FtpServer::Options options;
        set(options);
        return options;
    };
    const std::vector<Case> cases = {
        {"size only", {}, CheckResult::Size, ""},
        {"HASH with OPTS HASH", with([](auto& o) { o.hashes = "HASH,XMD5"; }),
         CheckResult::SizeAndHash, "SHA-256"},
        {"XSHA256", with([](auto& o) { o.hashes = "XSHA1,XSHA256"; }), CheckResult::SizeAndHash,
         "SHA-256"},
        {"XSHA1", with([](auto& o) { o.hashes = "XSHA1"; }), CheckResult::SizeAndHash, "SHA-1"},
        {"XMD5", with([](auto& o) { o.hashes = "XMD5"; }), CheckResult::SizeAndHash, "MD5"},
        {"neither size nor hash: not checked", with([](auto& o) { o.refuseSize = true; }),
         CheckResult::NotChecked, ""},
        {"damaged: size disagrees", with([](auto& o) { o.wrongSize = true; }), std::nullopt, ""},
        {"damaged: hash disagrees", with([](auto& o) {
             // A wrong hash can only show once a hash is offered, so this row also turns XSHA256
             // on.
             o.hashes = "XSHA256";
             o.wrongHash = true;
         }),
         std::nullopt, ""},
    };
    TempDir local;
    const std::string bytes = Noise(700000);
    const std::string path = local.Write("page.html", bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server(c.options);
        // Every case starts with the same old page, so the failing rows can show it was not
        // replaced.
        local.Write("old", "<p>old</p>\r\n");
        std::filesystem::copy_file(local.File("old"), server.Root() / "page.html");
        FtpClient client;
        Connect(client, server);
        // Declared before the call so it can be read after the lambda; its fields are compared
        // only in the passing branch.
        PutResult result;
        const std::optional<UploadError> error =
            ErrorOf([&] { result = client.Put(path, "page.html"); });
        if (c.check) {
            // gtest evaluates the streamed message only when the check fails, which is when an
            // error is there to describe.
            EXPECT_FALSE(error) << error->what();
            EXPECT_EQ(result.Check, *c.check);
            EXPECT_EQ(result.HashName, c.hashName);
            EXPECT_EQ(Stored(server, "page.html"), bytes);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
            // The page readers see is the old one, and nothing else is left behind.
            EXPECT_EQ(Stored(server, "page.html"), "<p>old</p>\r\n");
            // A mismatch fails the file but not the session, so the connection is expected to stay
            // open.
            EXPECT_TRUE(client.IsConnected());
        }
        client.Disconnect();
        EXPECT_THAT(server.Files(), ElementsAre("page.html"));
    }
}

// The server drops the connection after 1 << 20 bytes while the file is 4 << 20, so the cut lands
// mid-transfer. The error is Transient, the client counts itself disconnected, and nothing appears
// under the final name.
TEST(FtpPut, ConnectionCutInTheMiddleIsTransientAndATryAgainCleansUp) {
    FtpServer::Options options;
    options.dropAfter = 1 << 20;
    FtpServer server(options);
    TempDir local;
    const std::string bytes = Noise(4 << 20);
    const std::string path = local.Write("big.bin", bytes);
    FtpClient client;
    Connect(client, server);
    const std::optional<UploadError> error = ErrorOf([&] { client.Put(path, "big.bin"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKind(), UploadError::Kind::Transient);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "big.bin"));

    // Reconnecting and putting again must deliver the whole file and leave only big.bin, so
    // nothing left by the cut remains beside it.
    Connect(client, server);
    EXPECT_NO_THROW(client.Put(path, "big.bin"));
    client.Disconnect();
    EXPECT_EQ(Stored(server, "big.bin"), bytes);
    EXPECT_THAT(server.Files(), ElementsAre("big.bin"));
}

// Local paths that cannot be read as a plain file, and a user whose storage the server refuses,
// each fail only the one file. The error is Final, its message names the cause, and a ChangeDir
// afterwards shows the session still works.
TEST(FtpPut, RefusedFilesFailFinallyAndTheConnectionGoesOn) {
    FtpServer server;
    TempDir local;
    const std::string fifo = local.File("fifo");
    // Created with no process ever writing to it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(local.Path() / "folder");
    struct Case {
        const char* name;
        std::string localPath;
        std::string user;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {"missing local file", local.File("missing.html"), "writer", "missing.html"},
        // Opened plainly, a FIFO with no writer would block for ever.
        {"FIFO", fifo, "writer", "fifo"},
        {"folder", local.File("folder"), "writer", "folder"},
        {"server refuses storage", local.Write("a.html", "a"), "reader", "550"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient client;
        Connect(client, server, c.user);
        const std::optional<UploadError> error =
            ErrorOf([&] { client.Put(c.localPath, "page.html"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
        EXPECT_THAT(error->what(), HasSubstr(c.messagePart));
        EXPECT_TRUE(client.IsConnected());
        EXPECT_NO_THROW(client.ChangeDir("/"));
        client.Disconnect();
    }
    // One server serves all four cases, so this also shows that no case left a file behind.
    EXPECT_TRUE(server.Files().empty());
}

// Files of 3 << 20 bytes, zero bytes and five bytes share one session. For each, reports never go
// down, end at the file's size and reach that size exactly once, so even the empty file reports 0
// once.
TEST(FtpPut, ProgressRisesToTheWholeSizeOnceAFile) {
    FtpServer server;
    TempDir local;
    const std::vector<std::string> contents = {Noise(3 << 20), "", "small"};
    FtpClient client;
    std::vector<std::int64_t> reports;
    client.OnProgress = [&](std::int64_t sent) { reports.push_back(sent); };
    Connect(client, server);
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        reports.clear();
        // Not "f" + a temporary, which trips GCC 12's false -Wrestrict at -O3.
        const std::string name = std::string("f").append(std::to_string(i));
        // Write returns the local path, and the remote name is the same as the local one.
        client.Put(local.Write(name, contents[i]), name);
        const auto size = static_cast<std::int64_t>(contents[i].size());
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), size);
        EXPECT_EQ(std::count(reports.begin(), reports.end(), size), 1);
    }
    client.Disconnect();
}

TEST(FtpPut, JapaneseNamesTravelAsUtf8OnlyWhenTheServerAgrees) {
    // pyftpdlib announces UTF8 but refuses OPTS UTF8 ON: Shift-JIS, as the settings hold it.
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Shift-JIS");
        FtpServer::Options options;
        options.utf8 = utf8;
        FtpServer server(options);
        // Both runs pass the same Shift-JIS names to the client. wire gives the bytes expected on
        // the server, so the folder is created in wire form, and ChangeDir, STOR and the stored
        // path must all match it.
        const auto wire = [&](const char* text) { return utf8 ? std::string(text) : Sjis(text); };
        std::filesystem::create_directory(server.Root() / wire("日記"));
        TempDir local;
        // The local path is Shift-JIS text, as the settings hold it; the file's name is UTF-8.
        const std::string localPath = Sjis(local.Write("表.html", "a"));
        FtpClient client;
        Connect(client, server);
        client.ChangeDir(Sjis("日記"));
        client.Put(localPath, Sjis("表.html"));
        client.Disconnect();
        EXPECT_THAT(FileCommands(server),
                    testing::Contains("STOR ." + wire("表.html") + ".sumirel-part"));
        EXPECT_EQ(Stored(server, wire("日記") + "/" + wire("表.html")), "a");
    }
}

// The server answers the rename as done without doing it. Put must not take that reply at its
// word: it fails Final with the expected message, the old page stays, and no part is left beside
// it.
TEST(FtpPut, ARenameTheServerOnlyClaimsFailsAndTheLivePageStays) {
    FtpServer::Options options;
    options.lyingRename = true;
    FtpServer server(options);
    TempDir local;
    local.Write("old", "<p>old</p>");
    std::filesystem::copy_file(local.File("old"), server.Root() / "page.html");
    FtpClient client;
    Connect(client, server);
    const std::optional<UploadError> error =
        ErrorOf([&] { client.Put(local.Write("page.html", "<p>new page</p>"), "page.html"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetKind(), UploadError::Kind::Final);
    EXPECT_THAT(error->what(), HasSubstr(Sjis("名前は変わっていません")));
    client.Disconnect();
    EXPECT_EQ(Stored(server, "page.html"), "<p>old</p>");
    EXPECT_THAT(server.Files(), ElementsAre("page.html"));
}

// Tidy looks at what an interrupted Put can leave around page.html and reports three flags. They
// say whether a part was removed, whether an aside copy was renamed back to the page, and whether
// an aside copy was removed because the page was already in place.
TEST(FtpPut, TidyRemovesLeftoversAndPutsAMovedAsideFileBack) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // each file holds its own name
        std::vector<std::string> after;
        Leftovers expected;
    };
    const std::string part = ".page.html.sumirel-part";
    const std::string old = ".page.html.sumirel-old";
    const std::vector<Case> cases = {
        {"nothing left", {"page.html"}, {"page.html"}, {}},
        {"a part from a cut connection", {"page.html", part}, {"page.html"}, {true, false, false}},
        {"moved aside, the new one never came", {old, part}, {"page.html"}, {true, true, false}},
        {"moved aside, the new one in place",
         {"page.html", old},
         {"page.html"},
         {false, false, true}},
    };
    // Each file holds its own name, and the server's file list after Tidy must match exactly. When
    // only an aside copy and a part exist, the part goes and the copy takes the page's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server;
        for (const std::string& name : c.before) {
            std::ofstream(server.Root() / name) << name;
        }
        FtpClient client;
        Connect(client, server);
        const Leftovers found = client.Tidy("page.html");
        client.Disconnect();
        EXPECT_EQ(found.PartRemoved, c.expected.PartRemoved);
        EXPECT_EQ(found.OldRestored, c.expected.OldRestored);
        EXPECT_EQ(found.OldRemoved, c.expected.OldRemoved);
        EXPECT_EQ(server.Files(), c.after);
    }
    // The moved-aside copy came back with its own contents.
    FtpServer server;
    // A last run checks contents and not just names: the restored page holds what the aside copy
    // held.
    std::ofstream(server.Root() / old) << "live";
    FtpClient client;
    Connect(client, server);
    client.Tidy("page.html");
    client.Disconnect();
    EXPECT_EQ(Stored(server, "page.html"), "live");
}

}  // namespace
