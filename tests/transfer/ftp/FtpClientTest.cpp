/*
 * Drives FtpClient against a real loopback FTP server, one FtpServer per test, per mode or per
 * case. Its Options make the server misbehave in set ways: late or failing data connections,
 * refused PORT, EPSV or PASV, a lying PASV address, reply floods, silence and throttled reads.
 * Small helpers fill in the connection fields, turn a thrown FtpError into its message, and
 * compare stored bytes with what was sent. The tests cover byte-exact uploads, folder changes,
 * refusals that must leave the connection usable, and command injection through CR, LF or NUL.
 * They also cover stall limits that span a whole login, and calls made from Qt event handlers
 * while Upload is running.
 */
#include "transfer/ftp/FtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/FtpServer.h"
#include "support/Noise.h"
#include "support/TempDir.h"

// Every test talks to a real FTP server on the loopback interface (tests/support/
// ftp_server.py), started afresh for the test.

namespace {

using namespace std::chrono_literals;
using Sumirel::FtpClient;
using Sumirel::FtpError;
using SumirelTest::FtpServer;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::TempDir;
using testing::HasSubstr;

// Sets the fields Connect reads straight on the client, then connects. The defaults are the
// server's writable account on IPv4 loopback, and the port always comes from server.Port().
void Connect(FtpClient& client, const FtpServer& server, const std::string& user = "writer",
             const std::string& password = "secret", const std::string& host = "127.0.0.1") {
    client.Host = host;
    client.UserID = user;
    client.Password = password;
    client.Port = server.Port();
    client.Connect();
}

// The message of the FtpError that `operation` throws; a test failure when it throws none.
std::string FtpErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const FtpError& error) {
        return error.what();
    }
    // Reached only when operation returned normally. The failure is recorded and the empty result
    // lets the calling test carry on to its other checks.
    ADD_FAILURE() << "no FtpError was thrown";
    return {};
}

// What the server stored under `name` (bytes, relative to its root).
std::string Stored(const FtpServer& server, const std::string& name) {
    // Root() is the server's folder on local disk, so this reads the file the server wrote rather
    // than fetching it back over FTP.
    return ReadBytes((server.Root() / name).string());
}

// Equal bytes; a difference is told by size and first differing offset, not by printing
// megabytes.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    // Short pairs are printed in full, escaped by gtest. For example, a 10-byte and a 12-byte
    // string (22 < 200) show both values; anything longer falls through to the size and offset
    // report.
    if (actual.size() + expected.size() < 200) {
        return testing::AssertionFailure() << testing::PrintToString(actual) << " instead of "
                                           << testing::PrintToString(expected);
    }
    // The four-iterator mismatch stops at the shorter string, so when one is a prefix of the
    // other, the reported offset is the shorter length.
    const auto differ =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size()
           << ", first difference at offset " << (differ.first - actual.begin());
}

std::string Noise(std::size_t size) {
    // Every call passes the same seed, 12345, so only the size varies between the noise buffers
    // made here.
    return SumirelTest::Noise(size, 12345);
}

// 1024 bytes: each of the 256 byte values four times over, so a transfer that alters any byte
// (NUL, CR, LF, high bytes) fails the comparison.
std::string EveryByteValue() {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes += static_cast<char>(value);
        }
    }
    return bytes;
}

// Each mode gets a fresh server and a single connection that uploads every case in turn. The
// stored files are read only after Disconnect has ended the session, and each is compared against
// the bytes it was written from.
TEST(FtpClient, FilesArriveByteForByte) {
    struct Case {
        const char* name;
        std::string remoteName;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"every byte value", "bytes.bin", EveryByteValue()},
        {"CR LF lines, which an ASCII transfer would rewrite", "crlf.html",
         "<p>a</p>\r\n<p>b</p>\r\n"},
        {"lone LF and lone CR", "mixed.txt", "a\nb\rc\r\r\nd\n"},
        {"empty file", "empty.html", ""},
        // 表 has the trail byte 0x5C, a backslash.
        {"Shift-JIS name", Sjis("日記表.html"), Sjis("今日は晴れ。\r\n")},
        {"a megabyte", "large.bin", Noise(1 << 20)},
    };
    struct Mode {
        const char* name;
        bool passive;
        bool connectLate;
    };
    // In active mode the server's data connection may come before the reply to STOR or
    // after it.
    const std::vector<Mode> modes = {
        {"passive", true, false},
        {"active, server connects at PORT", false, false},
        {"active, server connects after 150", false, true},
    };
    // One local temporary folder serves all three modes; the same local names are written again
    // for each mode.
    TempDir local;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        FtpServer::Options options;
        options.connectLate = mode.connectLate;
        FtpServer server(options);
        FtpClient client;
        client.Options.Passive = mode.passive;
        Connect(client, server);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Local files are named by case index, so the local path never depends on remoteName,
            // including the Shift-JIS one.
            const std::string path = local.Write("local" + std::to_string(i), cases[i].bytes);
            EXPECT_NO_THROW(client.Upload(path, cases[i].remoteName));
        }
        client.Disconnect();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(SameBytes(Stored(server, c.remoteName), c.bytes));
        }
    }
}

// A fresh client per case starts at the server root, so each ChangeDir is taken from there. The
// last check proves that no upload fell back to the root.
TEST(FtpClient, ChangeDirThenUploadLandsInThatFolder) {
    struct Case {
        const char* name;
        std::string folder;  // as given to ChangeDir
        std::string where;   // below the root
    };
    const std::vector<Case> cases = {
        {"relative", "pages", "pages"},
        {"absolute, two levels", "/pages/2024", "pages/2024"},
        {"Shift-JIS name", Sjis("日記"), Sjis("日記")},
    };
    FtpServer server;
    TempDir local;
    const std::string path = local.Write("page.html", "<html></html>\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is made directly on disk under the server's root before the client is asked
        // to enter it.
        std::filesystem::create_directories(server.Root() / c.where);
        FtpClient client;
        Connect(client, server);
        client.ChangeDir(c.folder);
        client.Upload(path, "page.html");
        client.Disconnect();
        EXPECT_TRUE(SameBytes(Stored(server, c.where + "/page.html"), "<html></html>\r\n"));
    }
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "page.html"));
}

TEST(FtpClient, MissingFolderIsRefusedWithTheServersReply) {
    FtpServer server;
    TempDir local;
    FtpClient client;
    Connect(client, server);
    // Why in Japanese, naming the folder, and the server's own words after it.
    const std::string reason = FtpErrorOf([&] { client.ChangeDir("missing"); });
    EXPECT_THAT(reason, HasSubstr(Sjis("フォルダ missing がないか")));
    // EndsWith pins the server's own reply as the very last text of the message.
    EXPECT_THAT(reason, testing::EndsWith("550 No such file or directory."));
    // A refusal leaves the connection usable, in the folder it was in.
    EXPECT_TRUE(client.IsConnected());
    // Upload after the refused ChangeDir stores into the root, as Stored(server, "a.html") shows,
    // so the client did not act as if the change had succeeded.
    client.Upload(local.Write("a.html", "a"), "a.html");
    EXPECT_TRUE(SameBytes(Stored(server, "a.html"), "a"));
}

// Both accounts are refused with 530. The message must hold both the Japanese explanation and the
// raw code, and the client must not count itself connected after the failed Connect.
TEST(FtpClient, RejectedLoginFailsAndLeavesNoConnection) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"wrong password", "writer", "wrong"},
        {"unknown user", "nobody", "secret"},
    };
    FtpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient client;
        const std::string reason = FtpErrorOf([&] { Connect(client, server, c.user, c.password); });
        EXPECT_THAT(reason, HasSubstr(Sjis("ユーザー名かパスワードが違います")));
        EXPECT_THAT(reason, HasSubstr("530"));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(FtpClient, ReadOnlyUserIsRefusedStorage) {
    FtpServer server;
    TempDir local;
    const std::string path = local.Write("a.html", "a");
    FtpClient client;
    // The reader account can log in but cannot store; STOR is answered with 550.
    Connect(client, server, "reader");
    // Twice: the refused transfer must leave nothing behind that trips the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THAT(FtpErrorOf([&] { client.Upload(path, "a.html"); }),
                    testing::EndsWith("550 Not enough privileges."));
    }
    // ChangeDir succeeding after two refused transfers shows the control dialogue is still in
    // step, and the last check shows nothing was created.
    EXPECT_TRUE(client.IsConnected());
    EXPECT_NO_THROW(client.ChangeDir("/"));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "a.html"));
}

// Active mode with a server that connects late and then fails. The client must take the 425 reply
// while it still waits for the data connection, well inside the 20 s stall limit, instead of
// waiting the limit out.
TEST(FtpClient, ServerThatCannotConnectIsNotWaitedOut) {
    FtpServer::Options options;
    options.connectLate = true;
    options.failData = true;
    FtpServer server(options);
    TempDir local;
    FtpClient client;
    client.SetStallLimit(20s);
    client.Options.Passive = false;
    Connect(client, server);
    // The server's 425, not the stall limit, ends the upload.
    EXPECT_THAT(FtpErrorOf([&] { client.Upload(local.Write("a.html", "a"), "a.html"); }),
                testing::EndsWith("425 Can't open data connection."));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_NO_THROW(client.ChangeDir("/"));
}

TEST(FtpClient, ConnectFailsWithTheReason) {
    // A port that was free a moment ago, and so is closed now.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Listening on LocalHost without a port gets one from the system; once closed, it is expected
    // to refuse connections.
    const std::int32_t closedPort = probe.serverPort();
    probe.close();

    struct Case {
        const char* name;
        std::string host;
        std::int32_t port;
        std::string reasonPart;
    };
    // Only the closed-port case checks wording. For the other two, the empty reasonPart matches
    // any message, and the non-empty check below is what counts.
    const std::vector<Case> cases = {
        {"closed port", "127.0.0.1", closedPort,
         Sjis("FTP サーバー 127.0.0.1 (ポート " + std::to_string(closedPort) +
              ") に接続できません: 接続を拒否されました")},
        {"no host", "", 21, ""},
        {"port out of range", "127.0.0.1", 70000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient client;
        client.Host = c.host;
        client.Port = c.port;
        const std::string message = FtpErrorOf([&] { client.Connect(); });
        EXPECT_THAT(message, HasSubstr(c.reasonPart));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(client.IsConnected());
    }
}

// The error names the missing local path, nothing is created on the server, and the next upload
// works. A local failure must not disturb the control connection.
TEST(FtpClient, MissingLocalFileFailsAndTheConnectionGoesOn) {
    FtpServer server;
    TempDir local;
    FtpClient client;
    Connect(client, server);
    const std::string missing = local.File("missing.html");
    EXPECT_THAT(FtpErrorOf([&] { client.Upload(missing, "missing.html"); }), HasSubstr(missing));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "missing.html"));
    client.Upload(local.Write("b.html", "b"), "b.html");
    EXPECT_TRUE(SameBytes(Stored(server, "b.html"), "b"));
}

// Each case appends a second command after CR LF, LF or NUL. The client must refuse before sending
// anything, so keep.html survives and the following Upload still gets the replies it expects.
TEST(FtpClient, LineBreaksInNamesAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        std::function<void(FtpClient&, const std::string& localPath)> operation;
    };
    const std::vector<Case> cases = {
        {"remote name",
         [](FtpClient& c, const std::string& p) { c.Upload(p, "a.html\r\nDELE keep.html"); }},
        {"folder", [](FtpClient& c, const std::string&) { c.ChangeDir("x\nDELE keep.html"); }},
        {"NUL in remote name",
         [](FtpClient& c, const std::string& p) { c.Put(p, std::string("a.html\0DELE", 11)); }},
        {"NUL in folder",
         [](FtpClient& c, const std::string&) { c.ChangeDir(std::string("x\0y", 3)); }},
    };
    FtpServer server;
    TempDir local;
    const std::string path = local.Write("a.html", "a");
    // keep.html is the file each injected DELE would remove, so its surviving bytes show none was
    // carried out.
    std::filesystem::copy_file(path, server.Root() / "keep.html");
    FtpClient client;
    Connect(client, server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only that some FtpError was thrown matters here; FtpErrorOf records a failure if none
        // was, and its message is ignored.
        FtpErrorOf([&] { c.operation(client, path); });
        EXPECT_TRUE(client.IsConnected());
    }
    client.Upload(path, "a.html");  // the dialogue is still in step
    client.Disconnect();
    EXPECT_TRUE(SameBytes(Stored(server, "keep.html"), "a"));
    EXPECT_TRUE(SameBytes(Stored(server, "a.html"), "a"));

    // Sent as it is, this password would log in and then delete the file.
    FtpClient injected;
    FtpErrorOf([&] { Connect(injected, server, "writer", "secret\r\nDELE keep.html"); });
    EXPECT_FALSE(injected.IsConnected());
    EXPECT_TRUE(SameBytes(Stored(server, "keep.html"), "a"));
    FtpClient withNul;
    // A NUL in the user name must also end the login attempt, leaving the client unconnected.
    FtpErrorOf([&] { Connect(withNul, server, std::string("wri\0ter", 7)); });
    EXPECT_FALSE(withNul.IsConnected());
    // The server's log of received commands must hold no NUL byte and no trace of the injected
    // DELE from any of the attempts above.
    for (const std::string& command : server.Commands()) {
        EXPECT_EQ(command.find_first_of(std::string("\0", 1)), std::string::npos) << command;
        EXPECT_THAT(command, testing::Not(HasSubstr("DELE keep.html")));
    }
}

// Replies that keep coming without ever completing the login: the limit holds for the
// whole login, not for each reply.
TEST(FtpClient, LoginThatNeverCompletesEndsAtTheStallLimit) {
    struct Case {
        const char* name;
        bool flood;
        bool trickle;
    };
    const std::vector<Case> cases = {
        {"a flood of 120 replies", true, false},
        {"a greeting that never ends", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer::Options options;
        options.flood = c.flood;
        options.trickle = c.trickle;
        // The server quits on its own after 30 s, far beyond the 1 s limit. This is what lets the
        // two kinds of ending tell apart in the message.
        options.lifetimeSeconds = 30;
        FtpServer server(options);
        FtpClient client;
        client.SetStallLimit(1s);
        // Had each reply restarted the limit, the server's own end would show instead.
        EXPECT_THAT(FtpErrorOf([&] { Connect(client, server); }),
                    HasSubstr(Sjis("ログインが 1 秒以内に終わらなかった")));
        EXPECT_FALSE(client.IsConnected());
    }
}

// In each case the server refuses one way of making the data connection, or names a misleading
// address in its PASV reply. The client must still store both files intact, and the verbs in the
// server's command log show which ways were tried.
TEST(FtpClient, DataConnectionsCopeWithWhatTheServerRefuses) {
    struct Case {
        const char* name;
        FtpServer::Options options;
        bool passive;
        std::vector<std::string> sent;     // commands the server must have seen
        std::vector<std::string> notSent;  // and must not
        std::string notePart;              // in a note, when not empty
    };
    FtpServer::Options refusePort;
    refusePort.refusePort = true;
    FtpServer::Options refuseEpsv;
    refuseEpsv.refuseEpsv = true;
    // The copy keeps refuseEpsv, so the client falls back to PASV, whose reply then names the
    // masquerade address instead of the server's own.
    FtpServer::Options masqueraded = refuseEpsv;
    masqueraded.masquerade = "10.9.8.7";
    // A routable address of another host (TEST-NET-3): the pages must not go to it.
    FtpServer::Options elsewhere = refuseEpsv;
    elsewhere.masquerade = "203.0.113.9";
    FtpServer::Options refusePassive;
    refusePassive.refusePassive = true;
    const std::vector<Case> cases = {
        {"nominal: server refuses PORT, passive by default",
         refusePort,
         true,
         {"EPSV"},
         {"PORT"},
         ""},
        {"nominal: server refuses EPSV, PASV follows", refuseEpsv, true, {"PASV"}, {"PORT"}, ""},
        {"PASV names an unroutable address: the control connection's is used",
         masqueraded,
         true,
         {"PASV"},
         {"PORT"},
         "10.9.8.7"},
        {"PASV names another host: the control connection's address is used all the same",
         elsewhere,
         true,
         {"PASV"},
         {"PORT"},
         "203.0.113.9"},
        {"server refuses passive: active mode, and a note says so",
         refusePassive,
         true,
         {"EPSV", "PASV", "PORT"},
         {},
         Sjis("アクティブモード")},
        {"active asked for", {}, false, {"PORT"}, {"EPSV", "PASV"}, ""},
    };
    TempDir local;
    const std::string path = local.Write("a.html", EveryByteValue());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server(c.options);
        FtpClient client;
        client.Options.Passive = c.passive;
        std::vector<std::string> notes;
        // Notes are collected so a case that expects one can require exactly one for the whole
        // connection.
        client.OnNote = [&](const std::string& note) { notes.push_back(note); };
        Connect(client, server);
        // Twice: what was learnt about the server holds for the rest of the connection.
        for (const char* name : {"a.html", "b.html"}) {
            // Put is called twice on the same connection; with the single-note check, this shows
            // the fallback learnt on the first file is reused for the second.
            EXPECT_NO_THROW(client.Put(path, name));
            EXPECT_TRUE(SameBytes(Stored(server, name), EveryByteValue()));
        }
        client.Disconnect();
        std::string commands;
        for (const std::string& command : server.Commands()) {
            // Only the verb of each command is kept, one per line. The newline appended to each
            // expected verb makes the checks match whole verbs, not the start of a longer one.
            commands += command.substr(0, command.find(' ')) + "\n";
        }
        for (const std::string& command : c.sent) {
            EXPECT_THAT(commands, HasSubstr(command + "\n"));
        }
        for (const std::string& command : c.notSent) {
            EXPECT_THAT(commands, testing::Not(HasSubstr(command + "\n")));
        }
        if (!c.notePart.empty()) {
            EXPECT_THAT(notes, testing::Contains(HasSubstr(c.notePart)));
            EXPECT_EQ(notes.size(), 1u) << "one note for the connection, not one a file";
        }
    }
}

// With a server that never answers, only the stall limit can end Connect. The elapsed time must be
// close to the 1 s limit (at least 900 ms) and far below the server's 30 s lifetime.
TEST(FtpClient, SilentServerFailsAtTheStallLimit) {
    FtpServer::Options options;
    options.silent = true;
    options.lifetimeSeconds = 30;
    FtpServer server(options);
    FtpClient client;
    client.SetStallLimit(1s);
    QElapsedTimer clock;
    clock.start();
    FtpErrorOf([&] { Connect(client, server); });
    // The limit ended the wait: not at once, and long before the server's own end.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(client.IsConnected());
}

// The greeting ends only at a line starting with 220 and a space. If the client stopped at an
// earlier line, the rest would be read as replies to later commands, and the ChangeDir and Upload
// that follow would be out of step.
TEST(FtpClient, MultiLineGreetingIsReadWhole) {
    FtpServer::Options options;
    // pyftpdlib sends it as "220-" + this + CR LF, then "220 ". The lines between look like
    // replies of their own but do not end the greeting.
    options.banner =
        "Welcome to the test server.\r\n"
        "230 a line that looks like another reply\r\n"
        " 220 padded, as RFC 959 asks\r\n"
        "220-still the greeting\r\n"
        "last words";
    FtpServer server(options);
    TempDir local;
    FtpClient client;
    Connect(client, server);
    client.ChangeDir("/");
    client.Upload(local.Write("a.html", "a"), "a.html");
    client.Disconnect();
    EXPECT_TRUE(SameBytes(Stored(server, "a.html"), "a"));
}

TEST(FtpClient, UploadsOverIpv6) {
    QTcpServer probe;
    // Binding the IPv6 loopback first skips the test on machines without it, rather than failing
    // inside the server.
    if (!probe.listen(QHostAddress::LocalHostIPv6)) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    probe.close();
    FtpServer::Options options;
    options.host = "::1";
    FtpServer server(options);
    TempDir local;
    // Passive and active mode are each tried over IPv6, where the client is expected to use EPSV
    // and EPRT, as the trace labels say.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "EPSV" : "EPRT, not PORT");
        FtpClient client;
        client.Options.Passive = passive;
        Connect(client, server, "writer", "secret", "::1");
        client.Upload(local.Write("a.bin", EveryByteValue()), "a.bin");
        client.Disconnect();
        EXPECT_TRUE(SameBytes(Stored(server, "a.bin"), EveryByteValue()));
    }
}

// Disconnect does nothing harmful on a client that never connected or is already closed. After it,
// ChangeDir must throw, since there is no connection left to use.
TEST(FtpClient, DisconnectWithoutConnectionDoesNothing) {
    FtpClient client;
    EXPECT_NO_THROW(client.Disconnect());
    EXPECT_FALSE(client.IsConnected());

    FtpServer server;
    Connect(client, server);
    EXPECT_TRUE(client.IsConnected());
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_NO_THROW(client.Disconnect());
    FtpErrorOf([&] { client.ChangeDir("/"); });
}

// 2 MiB read by the server at 256 KiB/s: some seconds of upload.
constexpr int kThrottle = 256 * 1024;
// Built on first use and kept in a function-local static, so both slow tests upload and compare
// the same 2 MiB without building it twice.
const std::string& SlowFile() {
    static const std::string bytes = Noise(2 * 1024 * 1024);
    return bytes;
}

// Upload must keep the Qt event loop running while data moves: the 50 ms timer has to tick and the
// queued call has to run before Upload returns.
TEST(FtpClient, SlowUploadKeepsEventsFlowingAndOutlastsTheStallLimit) {
    FtpServer::Options options;
    options.throttle = kThrottle;
    FtpServer server(options);
    TempDir local;
    const std::string path = local.Write("slow.bin", SlowFile());
    FtpClient client;
    // Longer than the server's pauses (pyftpdlib reads in bursts, up to 2 s apart), shorter
    // than the whole upload: only a timer that restarts whenever data moves lets it through.
    constexpr auto kLimit = 3500ms;
    client.SetStallLimit(kLimit);
    Connect(client, server);

    int ticks = 0;
    QTimer timer;
    // Each tick can only be counted while something processes events, here during Upload, so the
    // count shows how long events kept flowing.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    bool posted = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);

    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(client.Upload(path, "slow.bin"));
    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    client.Disconnect();

    EXPECT_GT(elapsed, kLimit) << "the upload was too quick to show anything";
    EXPECT_TRUE(posted);
    // More than 10 ticks of 50 ms means events were handled over at least half a second of the
    // upload, not in one burst at the end.
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(SameBytes(Stored(server, "slow.bin"), SlowFile()));
}

// The timer fires 300 ms into a throttled 2 MiB upload, from inside the event processing Upload
// does. There a second command must be refused, and Disconnect must end the upload, which then
// throws.
TEST(FtpClient, DisconnectFromAHandlerEndsTheUploadUnderWay) {
    FtpServer::Options options;
    options.throttle = kThrottle;
    FtpServer server(options);
    TempDir local;
    const std::string path = local.Write("slow.bin", SlowFile());
    FtpClient client;
    Connect(client, server);

    std::string nestedError;
    // The handler runs on the same thread while Upload is still on the stack, so ChangeDir here is
    // a nested call into the busy client.
    QTimer::singleShot(300ms, [&] {
        // A second dialogue cannot start inside the first.
        nestedError = FtpErrorOf([&] { client.ChangeDir("/"); });
        client.Disconnect();
    });
    FtpErrorOf([&] { client.Upload(path, "slow.bin"); });
    EXPECT_FALSE(nestedError.empty());
    EXPECT_FALSE(client.IsConnected());
    // A second Disconnect after the one made from the handler must be harmless.
    EXPECT_NO_THROW(client.Disconnect());

    // The client is whole: it connects and uploads again.
    Connect(client, server);
    client.Upload(local.Write("a.html", "a"), "a.html");
    client.Disconnect();
    EXPECT_TRUE(SameBytes(Stored(server, "a.html"), "a"));
}

// A figure for the record, not a check of speed: the time to store 5 MB on loopback.
TEST(FtpClient, FiveMegabytesOnLoopback) {
    FtpServer server;
    TempDir local;
    const std::string bytes = Noise(5 * 1024 * 1024);
    const std::string path = local.Write("five.bin", bytes);
    FtpClient client;
    QElapsedTimer clock;
    clock.start();
    Connect(client, server);
    // Times are taken cumulatively from one clock, so connect, upload and QUIT are split by
    // subtracting successive readings.
    const qint64 connected = clock.elapsed();
    client.Upload(path, "five.bin");
    const qint64 uploaded = clock.elapsed();
    client.Disconnect();
    const qint64 total = clock.elapsed();
    EXPECT_TRUE(SameBytes(Stored(server, "five.bin"), bytes));

    // RecordProperty adds the upload time to the gtest report, for example the XML output; nothing
    // is asserted on it.
    RecordProperty("upload_ms", std::to_string(uploaded - connected));
    std::cout << "5 MiB on loopback: connect " << connected << " ms, upload "
              << uploaded - connected << " ms, total with QUIT " << total << " ms\n";
}

}  // namespace
