/*
 * Drives SftpClient end to end against real SSH servers started afresh: OpenSSH's sshd through the
 * OpenSshTest fixture, and paramiko servers whose options inject a dropped connection, a stall or
 * a disputed size. Each test fills client.Options, calls Connect, then uploads, lists, fetches or
 * removes files. It watches the OnNote, OnProgress, OnUntrustedIdentity and OnKeyPassphrase
 * callbacks, the server's files and its log. ErrorOf reduces any UploadError to a Caught kind and
 * message. Across the tests, the host key is settled before authentication, and a failed upload
 * keeps the old page.
 */
#include "transfer/sftp/SftpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SshServers.h"
#include "support/TempDir.h"

// Every test talks to a real server on the loopback interface, started afresh for the test:
// OpenSSH's sshd for key logins and most uploads, a paramiko server for passwords.

namespace {

using namespace std::chrono_literals;
using Kind = Sumirel::UploadError::Kind;
using SshTest::CurrentUser;
using SshTest::KeyPair;
using SshTest::MakeKey;
using SshTest::OpenSshServer;
using SshTest::ParamikoSftpServer;
using Sumirel::CheckResult;
using Sumirel::ServerIdentity;
using Sumirel::SftpClient;
using Sumirel::UploadError;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::TempDir;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Keeps a copy of the kind and message, so the result outlives the catch block that held the
// exception.
struct Caught {
    Kind kind;
    std::string message;
};

// The UploadError that `operation` throws; nothing when it throws none.
std::optional<Caught> ErrorOf(const std::function<void()>& operation) {
    // Only UploadError is caught. Any other exception leaves ErrorOf and fails the test where it
    // was thrown.
    try {
        operation();
    } catch (const UploadError& error) {
        return Caught{error.GetKind(), error.what()};
    }
    return std::nullopt;
}

// Sorted, because directory order is unspecified and the tests compare with ElementsAre.
// directory_iterator never yields "." or "..".
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that no text handling leaves alone, `size` of them.
std::string Binary(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Traced: byte 0 is 0, byte 1 is 7919 & 0xff = 239, and byte 251 is (251 × 7919 + 1) &
        // 0xff = 86. Across any 256 bytes the i / 251 term grows by one or two, so the sequence
        // never repeats with a period of 256.
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
    }
    return bytes;
}

// A known_hosts line for the test servers' host and port.
std::string KnownHostsLine(int port, const KeyPair& key) {
    return "[127.0.0.1]:" + std::to_string(port) + " " + key.publicLine + "\n";
}

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The client's SSH folder with its key, and a server that lets that key in.
class OpenSshTest : public testing::Test {
protected:
    // Members are built in declaration order, so home exists before clientKey writes its key file
    // into it.
    TempDir home;
    KeyPair clientKey = MakeKey(home.File("id_ed25519"));
    // Held by pointer so Start can replace the server. A test that loops over cases gets a new
    // server for each one.
    std::unique_ptr<OpenSshServer> server;
    SftpClient client;

    void Start(OpenSshServer::Options options = {}) {
        // Unless a test supplies its own list, the server lets in only the fixture's key.
        if (options.authorizedKeys.empty()) {
            options.authorizedKeys = clientKey.publicLine + "\n";
        }
        server = std::make_unique<OpenSshServer>(options);
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server->Port();
        client.Options.UserID = CurrentUser();
        // The client reads its keys and known_hosts from the temporary folder, not from the user's
        // own SSH folder.
        client.Options.SshFolder = home.Path().string();
        // Pinning the server's host key lets trust pass without a question. The trust test
        // overrides this pin.
        client.Options.Fingerprint = server->HostKey().fingerprint;
        // A long limit so a slow machine does not trip the stall timer. The stall tests set one
        // second instead.
        client.Options.StallLimit = 20s;
    }

    // Canonical, so comparisons with the client's CurrentFolder hold even when the temporary path
    // runs through a symbolic link.
    fs::path Root() const { return fs::canonical(server->Root()); }
};

TEST_F(OpenSshTest, KeyLoginSendsUnderATemporaryNameAndRenamesIntoPlace) {
    Start();
    fs::create_directory(server->Root() / "site");
    // Larger than the writes kept in flight at once.
    const std::string first = Binary(5 * 1024 * 1024 + 7);
    const std::string local = home.Write("page.html", first);
    const fs::path site = server->Root() / "site";
    std::vector<std::int64_t> progress;
    std::vector<std::string> notes;
    client.OnProgress = [&](std::int64_t sent) { progress.push_back(sent); };
    client.OnNote = [&](const std::string& note) { notes.push_back(note); };

    client.Connect();
    ASSERT_TRUE(client.IsConnected());
    EXPECT_EQ(client.CurrentFolder(), Root().string()) << "the login folder";
    // Exactly one note, naming the key that logged in ("鍵" is "key").
    EXPECT_THAT(notes, testing::ElementsAre(HasSubstr(Sjis("鍵 id_ed25519"))));
    client.ChangeDir("site");
    const Sumirel::PutResult result = client.Put(local, "Diary.html");

    // The upload was checked by size and written under another name, not in place.
    EXPECT_EQ(result.Check, CheckResult::Size);
    EXPECT_FALSE(result.StoredInPlace);
    EXPECT_TRUE(ReadBytes((site / "Diary.html").string()) == first);
    // Nothing else is in the folder, so the temporary name has been renamed away.
    EXPECT_THAT(Names(site), testing::ElementsAre("Diary.html"));
    ASSERT_FALSE(progress.empty());
    // Progress never goes backwards, ends at the file's full size, and reports that final size
    // exactly once.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(std::count(progress.begin(), progress.end(), progress.back()), 1);

    // A second upload replaces the page by a rename: a new file, never the old one rewritten.
    struct stat before {};
    ::stat((site / "Diary.html").c_str(), &before);
    // The inode recorded just above identifies the old file. A different st_ino afterwards shows
    // that a new file took its name.
    const std::string second = "<html>new</html>";
    client.Put(home.Write("page.html", second), "Diary.html");
    struct stat after {};
    ::stat((site / "Diary.html").c_str(), &after);
    EXPECT_EQ(ReadBytes((site / "Diary.html").string()), second);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_THAT(Names(site), testing::ElementsAre("Diary.html"));
    // The second upload adds no note, so the count stays at one.
    EXPECT_THAT(notes, testing::SizeIs(1)) << "posix-rename needs no removal";

    // Japanese names reach the server as UTF-8, converted from the Shift-JIS the settings
    // hold; local ones are converted for the local file system.
    home.Write("ローカル.html", "sjis");
    // The local path is given in Shift-JIS and converted for the local file system. The remote
    // name must arrive as UTF-8, which is what the plain literal read back below names.
    client.Put(home.Path().string() + "/" + Sjis("ローカル.html"), Sjis("日記.html"));
    EXPECT_EQ(ReadBytes((site / "日記.html").string()), "sjis");
    // An empty local file still creates a zero-byte remote file.
    client.Put(home.Write("empty.html", ""), "empty.html");
    EXPECT_TRUE(fs::is_regular_file(site / "empty.html"));
    EXPECT_EQ(fs::file_size(site / "empty.html"), 0U);
    client.Disconnect();
    EXPECT_FALSE(client.IsConnected());
}

// A password that does not log in, with a default key that does: the log says which way
// the login went, and that the password did not.
TEST_F(OpenSshTest, AKeyTakingOverFromAPasswordIsSaid) {
    Start();
    client.Options.Password = "not the password";
    std::vector<std::string> notes;
    client.OnNote = [&](const std::string& note) { notes.push_back(note); };
    client.Connect();
    // Two notes, in this order: the login by key id_ed25519, then that the configured password
    // could not log in.
    EXPECT_THAT(notes,
                testing::ElementsAre(HasSubstr(Sjis("鍵 id_ed25519")),
                                     HasSubstr(Sjis("設定のパスワードではログインできなかった"))));
    client.Disconnect();
}

// ThisKeyWithoutPort writes the line with the bare host. That form applies only to port 22, not to
// the test server's port.
enum class KnownHosts { None, ThisKey, ThisKeyWithoutPort, OtherKey };
enum class Pin { None, ThisKey, OtherKey };
enum class Answer { Unset, No, Yes };

// asked means the handler must run exactly once. changed is the flag FetchIdentity must report,
// and it also says whether the refusal must say the key changed.
struct TrustCase {
    const char* name;
    KnownHosts knownHosts;
    Pin pin;
    Answer answer;
    bool connects;
    bool asked;
    bool changed;
};

TEST_F(OpenSshTest, HostKeyIsTrustedBeforeAnyAuthentication) {
    // Traced: a pin, or a [host]:port line, accepts without asking. The bare-host line does not
    // count, so the user is asked and No refuses. Another key in known_hosts, or pinned, refuses
    // even with Yes. That refusal comes without a question and is reported as changed.
    const TrustCase cases[] = {
        {"unknown: no question handler", KnownHosts::None, Pin::None, Answer::Unset, false, false,
         false},
        {"unknown: the user refuses", KnownHosts::None, Pin::None, Answer::No, false, true, false},
        {"unknown: the user accepts", KnownHosts::None, Pin::None, Answer::Yes, true, true, false},
        {"unknown: known_hosts names port 22 only", KnownHosts::ThisKeyWithoutPort, Pin::None,
         Answer::No, false, true, false},
        {"pinned", KnownHosts::None, Pin::ThisKey, Answer::No, true, false, false},
        {"known_hosts with [host]:port", KnownHosts::ThisKey, Pin::None, Answer::No, true, false,
         false},
        {"changed: known_hosts holds another key", KnownHosts::OtherKey, Pin::None, Answer::Yes,
         false, false, true},
        {"changed: another key pinned", KnownHosts::None, Pin::OtherKey, Answer::Yes, false, false,
         true},
    };
    // A second key whose fingerprint and public line play the wrong key in the changed cases.
    const KeyPair other = MakeKey(home.File("other_host_key"));
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first: the previous case's handler refers to an asked vector that no longer
        // exists. FetchIdentity must also run with no handler at all.
        client.OnUntrustedIdentity = nullptr;
        // Start replaces the server, so hostKey is read from the one this case talks to.
        Start();
        const KeyPair& hostKey = server->HostKey();
        std::string knownHosts;
        switch (c.knownHosts) {
            case KnownHosts::None:
                break;
            case KnownHosts::ThisKey:
                knownHosts = KnownHostsLine(server->Port(), hostKey);
                break;
            case KnownHosts::ThisKeyWithoutPort:
                knownHosts = "127.0.0.1 " + hostKey.publicLine + "\n";
                break;
            case KnownHosts::OtherKey:
                knownHosts = KnownHostsLine(server->Port(), other);
                break;
        }
        // Written for every case, empty for None, so no line from an earlier case survives.
        home.Write("known_hosts", knownHosts);
        client.Options.Fingerprint = c.pin == Pin::ThisKey    ? hostKey.fingerprint
                                     : c.pin == Pin::OtherKey ? other.fingerprint
                                                              : "";

        // First connection: FetchIdentity reports the presented key and whether it differs from
        // what known_hosts or the pin hold. It neither logs in nor stays connected.
        const ServerIdentity fetched = client.FetchIdentity();
        EXPECT_EQ(fetched.Fingerprint, hostKey.fingerprint);
        EXPECT_EQ(fetched.Changed, c.changed);
        EXPECT_FALSE(client.IsConnected());

        std::vector<ServerIdentity> asked;
        if (c.answer != Answer::Unset) {
            client.OnUntrustedIdentity = [&](const ServerIdentity& identity) {
                asked.push_back(identity);
                return c.answer == Answer::Yes;
            };
        }
        // Second connection: Connect makes the same trust decision, and calls the handler only
        // when nothing vouches for the key.
        const std::optional<Caught> error = ErrorOf([&] { client.Connect(); });
        EXPECT_EQ(client.IsConnected(), c.connects);
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].Fingerprint, hostKey.fingerprint);
            EXPECT_THAT(asked[0].Description, HasSubstr("ssh-ed25519"));
            EXPECT_FALSE(asked[0].Changed);
        }
        if (c.connects) {
            EXPECT_FALSE(error.has_value()) << error->message;
            // The server logged a key login, so authentication followed the trust decision.
            EXPECT_TRUE(server->WaitForLog("Accepted publickey"));
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, Kind::Trust);
            EXPECT_THAT(error->message, HasSubstr(hostKey.fingerprint));
            // "変わりました" ("has changed") must appear in the message exactly in the changed cases.
            EXPECT_EQ(error->message.find(Sjis("変わりました")) != std::string::npos, c.changed);
            // Both connections ended before the server heard of any user.
            const std::string closed = "Connection closed by 127.0.0.1";
            EXPECT_TRUE(server->WaitForLog(closed));
            // Polls for up to 250 × 20 ms = 5 seconds until both closes are logged, the one from
            // FetchIdentity and the one from Connect. The server's log can lag behind the client.
            for (int i = 0; i < 250 && CountOf(server->Log(), closed) < 2; ++i) {
                usleep(20000);
            }
            EXPECT_EQ(CountOf(server->Log(), closed), 2) << server->Log();
            // No userauth-request in the log shows that no user name was ever sent.
            EXPECT_THAT(server->Log(), testing::Not(HasSubstr("userauth-request")));
        }
        // Also called after a refusal, so each case starts from a disconnected client.
        client.Disconnect();
    }
}

// file is the key's name in the SSH folder, and a non-empty passphrase encrypts it. password is
// what the settings hold, and logsIn is the expected outcome.
struct KeyCase {
    const char* name;
    const char* file;
    const char* type;
    const char* passphrase;
    const char* password;
    bool logsIn;
};

TEST(OpenSshLogin, TriesTheDefaultKeys) {
    // Traced: only default key names are tried, so my_key is never offered. With no passphrase
    // handler set, an encrypted key opens only when the password equals its passphrase. So "pass
    // word" logs in, while an empty or wrong password fails.
    const KeyCase cases[] = {
        {"nominal: ed25519", "id_ed25519", "ed25519", "", "", true},
        {"nominal: ecdsa", "id_ecdsa", "ecdsa", "", "", true},
        {"nominal: rsa, encrypted, the password is its passphrase", "id_rsa", "rsa", "pass word",
         "pass word", true},
        {"refused: encrypted, no password", "id_ed25519", "ed25519", "pass", "", false},
        {"refused: encrypted, another password", "id_ed25519", "ed25519", "pass", "wrong", false},
        {"refused: not a default name", "my_key", "ed25519", "", "", false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // Each case has its own folder and server, so only this case's key exists and is
        // authorized.
        const KeyPair key = MakeKey(home.File(c.file), c.type, c.passphrase);
        OpenSshServer::Options options;
        options.authorizedKeys = key.publicLine + "\n";
        OpenSshServer server(options);
        SftpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = CurrentUser();
        client.Options.Password = c.password;
        client.Options.SshFolder = home.Path().string();
        client.Options.Fingerprint = server.HostKey().fingerprint;
        const std::optional<Caught> error = ErrorOf([&] { client.Connect(); });
        EXPECT_EQ(client.IsConnected(), c.logsIn);
        if (c.logsIn) {
            EXPECT_FALSE(error.has_value()) << error->message;
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, Kind::Final);
            // "ログインできません" is "cannot log in".
            EXPECT_THAT(error->message, HasSubstr(Sjis("ログインできません")));
        }
    }
}

TEST(OpenSshLogin, AsksForTheEncryptedKeysPassphrase) {
    struct Case {
        const char* name;
        // answers are handed out one per question, and nullopt stands for the user giving up.
        // error is a part of the expected message.
        std::vector<std::optional<std::string>> answers;
        bool logsIn;
        const char* error;
    } const cases[] = {
        {"right at once", {"pass word"}, true, ""},
        {"right the second time", {"wrong", "pass word"}, true, ""},
        {"given up", {std::nullopt}, false, "パスフレーズが入力されなかった"},
        {"wrong three times", {"a", "b", "c"}, false, "パスフレーズが違います"},
    };
    // One key and one server serve every case, while each case uses a fresh client.
    TempDir home;
    const KeyPair key = MakeKey(home.File("id_ed25519"), "ed25519", "pass word");
    OpenSshServer::Options options;
    options.authorizedKeys = key.publicLine + "\n";
    OpenSshServer server(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SftpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = CurrentUser();
        client.Options.SshFolder = home.Path().string();
        client.Options.Fingerprint = server.HostKey().fingerprint;
        std::vector<std::pair<std::string, bool>> asked;
        // path is the key file. again is true from the second question on.
        client.OnKeyPassphrase = [&](const std::string& path, bool again) {
            asked.emplace_back(path, again);
            // asked.size() already counts this call, so index asked.size() - 1 is its answer. Past
            // the list, the handler gives up with nullopt.
            return asked.size() <= c.answers.size() ? c.answers[asked.size() - 1] : std::nullopt;
        };
        const std::optional<Caught> error = ErrorOf([&] { client.Connect(); });
        EXPECT_EQ(client.IsConnected(), c.logsIn);
        // The client must ask exactly as often as answers were given. It stops after a right
        // answer, after the user gives up, and after the third wrong one.
        ASSERT_EQ(asked.size(), c.answers.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first, home.File("id_ed25519"));
            EXPECT_EQ(asked[i].second, i > 0);
        }
        if (c.logsIn) {
            EXPECT_FALSE(error.has_value()) << error->message;
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, Kind::Final);
            // The expected messages say that no passphrase was entered, or that the passphrase is
            // wrong.
            EXPECT_THAT(error->message, HasSubstr(Sjis(c.error)));
        }
        client.Disconnect();
    }
}

TEST_F(OpenSshTest, ChangeDirIsRelativeToTheCurrentFolderUnlessAbsolute) {
    Start();
    // Nested folders to walk through, plus a plain file that ChangeDir must refuse.
    fs::create_directories(server->Root() / "a" / "b");
    home.Write("x", "");
    fs::copy_file(home.File("x"), server->Root() / "file.txt");
    client.Connect();
    client.ChangeDir("a");
    // "b" is resolved inside the current folder "a".
    client.ChangeDir("b");
    EXPECT_EQ(client.CurrentFolder(), (Root() / "a" / "b").string());
    client.ChangeDir("..");
    EXPECT_EQ(client.CurrentFolder(), (Root() / "a").string());
    // An absolute path replaces the current folder outright.
    client.ChangeDir((Root() / "a" / "b").string());
    EXPECT_EQ(client.CurrentFolder(), (Root() / "a" / "b").string());
    client.ChangeDir(Root().string());

    // A missing name and a plain file must both fail the same way.
    for (const char* folder : {"missing", "file.txt"}) {
        SCOPED_TRACE(folder);
        const std::optional<Caught> error = ErrorOf([&] { client.ChangeDir(folder); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, Kind::Final);
        EXPECT_THAT(error->message, HasSubstr(folder));
        EXPECT_EQ(client.CurrentFolder(), Root().string()) << "the folder stays";
        EXPECT_TRUE(client.IsConnected());
    }
}

// An entry as the tests write it: "name/" for a folder, "name size" for a file, "name ?"
// when the size is unknown.
std::string Describe(const Sumirel::RemoteEntry& entry) {
    if (entry.IsFolder) {
        return entry.Name + "/";
    }
    // Size is optional, and "?" marks an entry that came without one.
    return entry.Name + " " + (entry.Size ? std::to_string(*entry.Size) : "?");
}

TEST_F(OpenSshTest, ListFetchAndRemoveFilesUnderTheCurrentFolder) {
    Start();
    const fs::path site = server->Root() / "site";
    fs::create_directories(site / "sub dir");
    home.Write("page", "hello");
    fs::copy_file(home.File("page"), site / "page.html");
    fs::copy_file(home.File("page"), site / "sub dir" / "日記.html");
    home.Write("big", std::string(101, 'x'));
    fs::copy_file(home.File("big"), site / "big.bin");
    // A symbolic link, which the listing below expects as "link ?", an entry without a size.
    fs::create_symlink("page.html", site / "link");
    client.Connect();
    client.ChangeDir("site");

    struct ListCase {
        const char* folder;
        std::optional<std::vector<std::string>> entries;  // sorted
    };
    // "" lists the current folder. A missing name and a plain file both yield nullopt rather than
    // an error.
    const ListCase lists[] = {
        {"", std::vector<std::string>{"big.bin 101", "link ?", "page.html 5", "sub dir/"}},
        {"sub dir", std::vector<std::string>{Sjis("日記.html") + " 5"}},
        {"missing", std::nullopt},
        {"page.html", std::nullopt},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.folder);
        const auto entries = client.ListFolder(c.folder);
        ASSERT_EQ(entries.has_value(), c.entries.has_value());
        if (entries.has_value()) {
            std::vector<std::string> described;
            for (const Sumirel::RemoteEntry& entry : *entries) {
                described.push_back(Describe(entry));
            }
            // Sorted, because the server's listing order is not fixed.
            std::sort(described.begin(), described.end());
            EXPECT_EQ(described, *c.entries);
        }
    }

    struct FetchCase {
        std::string name;
        std::optional<std::string> bytes;
        const char* error;  // a part of the message; null when none
    };
    // Fetch takes a byte limit of 100. A missing file yields nullopt, while the 101-byte file
    // throws with the limit in its message and the folder throws with its name.
    const FetchCase fetches[] = {
        {"page.html", "hello", nullptr},         {"sub dir/" + Sjis("日記.html"), "hello", nullptr},
        {"missing.html", std::nullopt, nullptr}, {"big.bin", std::nullopt, "100"},
        {"sub dir", std::nullopt, "sub dir"},
    };
    for (const FetchCase& c : fetches) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> bytes;
        const std::optional<Caught> error = ErrorOf([&] { bytes = client.Fetch(c.name, 100); });
        if (c.error != nullptr) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, Kind::Final);
            EXPECT_THAT(error->message, HasSubstr(c.error));
        } else {
            ASSERT_FALSE(error.has_value()) << error->message;
            EXPECT_EQ(bytes, c.bytes);
        }
    }

    // Names are relative to the current folder, subfolder paths included.
    client.Remove("page.html");
    client.Remove("sub dir/" + Sjis("日記.html"));
    // "link" stays, though it now points at the removed page.
    EXPECT_THAT(Names(site), testing::ElementsAre("big.bin", "link", "sub dir"));
    EXPECT_TRUE(fs::is_empty(site / "sub dir"));
    // Removing what is already gone is a Final error naming the file, and the connection stays up.
    const std::optional<Caught> error = ErrorOf([&] { client.Remove("page.html"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Final);
    EXPECT_THAT(error->message, HasSubstr("page.html"));
    EXPECT_TRUE(client.IsConnected());
}

struct FailedPutCase {
    const char* name;
    long fileSizeLimit;
    // prepare sets up the case in the server's root or the local folder and returns the local path
    // to upload.
    std::function<std::string(const TempDir& home, const fs::path& root)> prepare;  // local file
    const char* reason;  // a part of the message
};

TEST_F(OpenSshTest, AFailedPutLeavesNoTemporaryFileAndKeepsTheOldPage) {
    const FailedPutCase cases[] = {
        {"the server's disk fills up in the middle", 256 * 1024,
         [](const TempDir& home, const fs::path&) {
             return home.Write("page.html", Binary(2 * 1024 * 1024));
         },
         "page.html"},
        {"a folder holds the page's name", 0,
         [](const TempDir& home, const fs::path& root) {
             fs::remove(root / "page.html");
             fs::create_directory(root / "page.html");
             return home.Write("page.html", "new");
         },
         "page.html"},
        {"the local file is a FIFO", 0,
         [](const TempDir& home, const fs::path&) {
             ::mkfifo(home.File("fifo").c_str(), 0600);
             return home.File("fifo");
         },
         "fifo"},
        {"the local file is missing", 0,
         [](const TempDir& home, const fs::path&) { return home.File("missing.html"); },
         "missing.html"},
    };
    for (const FailedPutCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenSshServer::Options options;
        options.fileSizeLimit = c.fileSizeLimit;
        // Start replaces the server, so each case begins with a root holding only the old page.
        Start(options);
        home.Write("old", "old page");
        fs::copy_file(home.File("old"), server->Root() / "page.html");
        // Run after the old page is copied in, so the folder case can replace it.
        const std::string local = c.prepare(home, server->Root());
        client.Connect();
        const std::optional<Caught> error = ErrorOf([&] { client.Put(local, "page.html"); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind, Kind::Final);
        EXPECT_THAT(error->message, HasSubstr(c.reason));
        // Only page.html remains, so no temporary file survives the failure.
        EXPECT_THAT(Names(server->Root()), testing::ElementsAre("page.html"));
        // In the folder case page.html is a directory, so its content is not compared.
        if (fs::is_regular_file(server->Root() / "page.html")) {
            EXPECT_EQ(ReadBytes((server->Root() / "page.html").string()), "old page");
        }
        EXPECT_TRUE(client.IsConnected()) << "a refused file does not end the connection";
        // Disconnected so the next case's Connect starts afresh on the shared fixture client.
        client.Disconnect();
    }
}

TEST(SftpStall, AServerThatNeverSpeaksFailsAfterTheStallLimitWhileEventsRun) {
    // Accepts connections in the kernel's backlog and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-filled, so the port is 0: the kernel picks a free one, and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog of 4, so the client's TCP connect succeeds
    // but no SSH greeting ever comes.
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    SftpClient client;
    client.Options.Host = "127.0.0.1";
    client.Options.Port = ntohs(address.sin_port);
    // No key or pin is set, because the connection stalls before trust or login is reached.
    client.Options.StallLimit = 1s;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // Ticking every 50 ms. A count above zero shows that Qt events were processed while Connect
    // waited.
    timer.start(50);
    const std::optional<Caught> error = ErrorOf([&] { client.Connect(); });
    ::close(listener);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Transient);
    // "止まった" is "stopped".
    EXPECT_THAT(error->message, HasSubstr(Sjis("止まった")));
    EXPECT_GT(ticks, 0) << "window events ran during the wait";
    EXPECT_FALSE(client.IsConnected());
}

struct PasswordCase {
    const char* name;
    const char* auth;  // what the server offers
    const char* password;
    const char* method;  // a part of the note, or nullptr when the login fails
};

TEST(ParamikoLogin, PasswordAndKeyboardInteractive) {
    // Traced: "password" and "interactive" each offer one method, and the right password logs in
    // by it. "both" with a wrong password, or with none, fails. The empty SSH folder offers no key
    // to fall back on.
    const PasswordCase cases[] = {
        {"nominal: password", "password", ParamikoSftpServer::kPassword, "パスワード"},
        {"nominal: keyboard-interactive", "interactive", ParamikoSftpServer::kPassword,
         "キーボード対話"},
        {"refused: wrong password, both methods tried", "both", "wrong", nullptr},
        {"refused: no password and no key", "both", "", nullptr},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        ParamikoSftpServer::Options options;
        options.auth = c.auth;
        ParamikoSftpServer server(options);
        SftpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = ParamikoSftpServer::kUser;
        client.Options.Password = c.password;
        client.Options.SshFolder = home.Path().string();
        client.Options.Fingerprint = server.HostKey().fingerprint;
        std::vector<std::string> notes;
        client.OnNote = [&](const std::string& note) { notes.push_back(note); };
        const std::optional<Caught> error = ErrorOf([&] { client.Connect(); });
        if (c.method != nullptr) {
            EXPECT_FALSE(error.has_value()) << error->message;
            EXPECT_TRUE(client.IsConnected());
            EXPECT_THAT(notes, testing::ElementsAre(HasSubstr(Sjis(c.method))));
            // The paramiko server's login folder is "/".
            EXPECT_EQ(client.CurrentFolder(), "/");
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->kind, Kind::Final);
            EXPECT_FALSE(client.IsConnected());
        }
        // Only the wrong-password case has "both methods" in its name. Its log must show both
        // methods tried for the user.
        if (std::string(c.name).find("both methods") != std::string::npos) {
            EXPECT_THAT(server.Log(), HasSubstr("auth password writer"));
            EXPECT_THAT(server.Log(), HasSubstr("auth keyboard-interactive writer"));
        }
    }
}

class ParamikoTest : public testing::Test {
protected:
    TempDir home;
    SftpClient client;

    // Logs in by password with the pinned host key. A test sets any other option before calling
    // it.
    void Connect(const ParamikoSftpServer& server) {
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = ParamikoSftpServer::kUser;
        client.Options.Password = ParamikoSftpServer::kPassword;
        client.Options.SshFolder = home.Path().string();
        client.Options.Fingerprint = server.HostKey().fingerprint;
        client.Connect();
    }
};

TEST_F(ParamikoTest, WithoutPosixRenameTheOldFileIsMovedAsideUntilTheNewOneIsIn) {
    ParamikoSftpServer server({});
    home.Write("old", "old page");
    fs::copy_file(home.File("old"), server.Root() / "page.html");
    Connect(server);
    const std::string path = home.Write("page.html", "first");
    client.Stage(path, "page.html");
    // Place reports MovedAside on this server: the old page was moved away while the new one took
    // its name.
    EXPECT_TRUE(client.Place(path, "page.html").MovedAside);
    EXPECT_EQ(ReadBytes((server.Root() / "page.html").string()), "first");
    EXPECT_THAT(Names(server.Root()), testing::ElementsAre("page.html"));

    // What a cut connection between the two renames leaves: the live page aside, the new
    // one still under its temporary name. The next upload's tidying puts the page back.
    fs::rename(server.Root() / "page.html", server.Root() / ".page.html.sumirel-old");
    fs::copy_file(home.File("old"), server.Root() / ".page.html.sumirel-part");
    const Sumirel::Leftovers found = client.Tidy("page.html");
    EXPECT_TRUE(found.PartRemoved);
    EXPECT_TRUE(found.OldRestored);
    EXPECT_EQ(ReadBytes((server.Root() / "page.html").string()), "first");
    EXPECT_THAT(Names(server.Root()), testing::ElementsAre("page.html"));
}

TEST_F(ParamikoTest, ASizeTheServerDisputesFailsBeforeTheOldFileIsReplaced) {
    ParamikoSftpServer::Options options;
    options.wrongSize = true;
    ParamikoSftpServer server(options);
    home.Write("old", "old page");
    fs::copy_file(home.File("old"), server.Root() / "page.html");
    Connect(server);
    const std::optional<Caught> error =
        ErrorOf([&] { client.Put(home.Write("page.html", "new page"), "page.html"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Final);
    // "サイズが合いません" is "the sizes do not match". The error comes before the rename, so the old page
    // stays and no temporary file is left.
    EXPECT_THAT(error->message, HasSubstr(Sjis("サイズが合いません")));
    EXPECT_EQ(ReadBytes((server.Root() / "page.html").string()), "old page");
    EXPECT_THAT(Names(server.Root()), testing::ElementsAre("page.html"));
}

TEST_F(ParamikoTest, AConnectionLostInTheMiddleFailsForARetry) {
    ParamikoSftpServer::Options options;
    // The connection drops after 1 MiB of a 3 MiB file.
    options.dropAfter = 1024 * 1024;
    ParamikoSftpServer server(options);
    const std::string bytes = Binary(3 * 1024 * 1024);
    const std::string local = home.Write("big.bin", bytes);
    Connect(server);
    const std::optional<Caught> error = ErrorOf([&] { client.Put(local, "big.bin"); });
    ASSERT_TRUE(error.has_value());
    // Transient, unlike the Final errors of refused files, and the client no longer counts as
    // connected.
    EXPECT_EQ(error->kind, Kind::Transient) << error->message;
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THAT(Names(server.Root()), testing::ElementsAre(".big.bin.sumirel-part"))
        << "the lost connection could not remove what it had sent";

    // The retry on a new connection overwrites what the lost one left.
    client.Connect();
    client.Put(local, "big.bin");
    // Only big.bin remains, so the retry replaced the part file the lost connection left.
    EXPECT_THAT(Names(server.Root()), testing::ElementsAre("big.bin"));
    EXPECT_TRUE(ReadBytes((server.Root() / "big.bin").string()) == bytes);
}

TEST_F(ParamikoTest, DisconnectFromAHandlerEndsThePutUnderWay) {
    ParamikoSftpServer::Options options;
    // The server stops answering after 512 KiB, so a progress call comes before the end.
    options.stallAfter = 512 * 1024;
    ParamikoSftpServer server(options);
    const std::string local = home.Write("big.bin", Binary(2 * 1024 * 1024));
    std::vector<std::int64_t> progress;
    client.OnProgress = [&](std::int64_t sent) {
        progress.push_back(sent);
        // Disconnecting from inside the callback must end the Put under way. It throws a Transient
        // error mentioning "切断" (disconnection), and no further progress arrives.
        client.Disconnect();
    };
    Connect(server);
    const std::optional<Caught> error = ErrorOf([&] { client.Put(local, "big.bin"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Transient);
    EXPECT_THAT(error->message, HasSubstr(Sjis("切断")));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THAT(progress, testing::SizeIs(1));
    EXPECT_LT(progress[0], 2 * 1024 * 1024);
}

TEST_F(ParamikoTest, AServerThatStopsAnsweringFailsAfterTheStallLimit) {
    ParamikoSftpServer::Options options;
    options.stallAfter = 256 * 1024;
    ParamikoSftpServer server(options);
    const std::string local = home.Write("big.bin", Binary(1024 * 1024));
    // Set before Connect, since the helper leaves StallLimit alone. The server goes silent after
    // 256 KiB of the 1 MiB file.
    client.Options.StallLimit = 1s;
    Connect(server);
    const std::optional<Caught> error = ErrorOf([&] { client.Put(local, "big.bin"); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Transient);
    EXPECT_THAT(error->message, HasSubstr(Sjis("止まった")));
    EXPECT_FALSE(client.IsConnected());
}

}  // namespace
