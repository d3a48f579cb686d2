// The NetworkManager dial-up facility, against a stand-in nmcli: a shell script in a
// temporary folder that alone makes up PATH, so the real nmcli is never reached. The script
// records its arguments (and the path, kind and content of a passwd-file it is handed) and
// answers as the case at hand needs.

#include "platform/qt/NmcliDialUp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using Sumirel::DialUp;
using Sumirel::DialUpError;
using Sumirel::NmcliDialUp;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the event loop until `done` holds or the time is up; tells whether it holds.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    // A condition that already holds returns at once, without running the event loop.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    // Polling every 10ms is needed because many conditions depend on files the nmcli script
    // writes, which raise no Qt signal.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(10);
    // The timer quits the loop at the limit; done() is checked once more, so the result reflects
    // the final state.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void Replace(std::string& text, const std::string& placeholder, const std::string& value) {
    // Only the first occurrence of the placeholder is replaced.
    text.replace(text.find(placeholder), placeholder.size(), value);
}

bool ProcessGone(pid_t pid) {
    // Signal 0 checks only whether the pid exists, and ESRCH means it does not.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

struct NmcliAnswers {
    // listExit is the exit code of `connection show`; dial is inserted as shell text after the pid
    // is recorded for `connection up`.
    std::string listExit = "0";
    std::string dial = "exit 0";  // shell text run for `connection up`
};

class NmcliDialUpTest : public ::testing::Test {
protected:
    // One static application object serves every test in the binary and outlives them all.
    static void SetUpTestSuite() {
        // QProcess reports through the event loop, which needs an application object.
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "platform_qt_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    void SetUp() override {
        // Both variables are saved here and restored in TearDown, so later tests see the real
        // environment.
        oldPath_ = qgetenv("PATH");
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        std::filesystem::create_directory(bin_);
        // PATH holds only the temp bin folder, so removing the script there leaves no nmcli to
        // find.
        qputenv("PATH", QByteArray::fromStdString(bin_));
        std::filesystem::create_directory(runtime_);
        // The runtime folder is owner-only and set as XDG_RUNTIME_DIR, so a test can check that
        // nothing was written there.
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_));
    }
    void TearDown() override {
        qputenv("PATH", oldPath_);
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    }

    void InstallNmcli(const NmcliAnswers& answers = {}) const {
        // The script resets its own PATH so stat and cat work. It logs each call's arguments in
        // brackets, one line per call. It records the path, file kind (stat -L follows the /dev/fd
        // link) and content of whatever follows passwd-file. For `connection show` it prints four
        // names in terse form, with an escaped colon and backslash.
        std::string script = R"(#!/bin/sh
PATH=/usr/bin:/bin
dir='@DIR@'
for a in "$@"; do printf '[%s]' "$a"; done >> "$dir/args.log"
echo >> "$dir/args.log"
prev=
for a in "$@"; do
    if [ "$prev" = passwd-file ]; then
        printf '%s' "$a" > "$dir/secrets.path"
        stat -L -c %F "$a" > "$dir/secrets.kind"
        cat "$a" > "$dir/secrets.txt"
    fi
    prev=$a
done
case "$*" in
*'connection show'*)
    cat <<'EOF'
Home DSL
Office\:VPN
C\\dial
モバイル
EOF
    exit @LIST_EXIT@;;
*'connection up'*)
    echo $$ > "$dir/dial.pid"
    @DIAL@;;
esac
exit 0
)";
        Replace(script, "@DIR@", temp_.Path().string());
        Replace(script, "@LIST_EXIT@", answers.listExit);
        Replace(script, "@DIAL@", answers.dial);
        const std::string path = temp_.Write("bin/nmcli", script);
        // owner_all makes the script executable.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::string Args() const { return ReadBytes(temp_.File("args.log")); }
    std::string Recorded(const char* name) const { return ReadBytes(temp_.File(name)); }
    bool Exists(const char* name) const { return std::filesystem::exists(temp_.File(name)); }
    pid_t DialPid() const { return std::stoi(Recorded("dial.pid")); }
    // The stand-in writes its pid whole, after it has looked at the secrets.
    bool Dialling() const { return ReadBytes(temp_.File("dial.pid")).ends_with('\n'); }
    int CountInArgs(const std::string& text) const {
        const std::string args = Args();
        int count = 0;
        // The next search starts at at + 1, so overlapping occurrences are counted too.
        for (auto at = args.find(text); at != std::string::npos; at = args.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    SumirelTest::TempDir temp_;
    const std::string bin_ = temp_.File("bin");
    const std::string runtime_ = temp_.File("run");
    QByteArray oldPath_;
    QByteArray oldRuntime_;
};

// Counts the Connected notifications of one dial-up object.
struct ConnectedCounter {
    explicit ConnectedCounter(DialUp& dialUp) {
        QObject::connect(&dialUp, &DialUp::Connected, [this] { ++count; });
    }
    int count = 0;
};

TEST_F(NmcliDialUpTest, EntriesAreTheProfileNamesInShiftJis) {
    InstallNmcli();
    NmcliDialUp dialUp;
    // Entries undoes the terse escapes (\: and \\) and turns the UTF-8 names into Shift-JIS.
    EXPECT_EQ(dialUp.Entries(),
              (std::vector<std::string>{"Home DSL", "Office:VPN", "C\\dial", Sjis("モバイル")}));
    // Terse mode asking only for NAME keeps the output to one name per line.
    EXPECT_EQ(Args(), "[-t][-f][NAME][connection][show]\n");
}

TEST_F(NmcliDialUpTest, NoEntriesWithoutNetworkManager) {
    {
        SCOPED_TRACE("nmcli exits with an error (NetworkManager is not running)");
        // Exit code 8 gives no entries, even though the script still printed its names.
        InstallNmcli({.listExit = "8"});
        EXPECT_TRUE(NmcliDialUp().Entries().empty());
    }
    {
        SCOPED_TRACE("no nmcli on PATH");
        std::filesystem::remove(temp_.File("bin/nmcli"));
        EXPECT_TRUE(NmcliDialUp().Entries().empty());
    }
}

TEST_F(NmcliDialUpTest, ADialThatCannotStartThrowsAndLeavesNothingToHangUp) {
    struct Case {
        const char* name;
        bool nmcli;
        std::string entry;
        std::string password;
    };
    // Each case must throw from Connect before nmcli runs. A line break would split the password
    // into extra lines of the line-based passwd-file, so it is refused.
    const Case cases[] = {
        {"no nmcli on PATH", false, "Home DSL", ""},
        {"no entry chosen", true, "", ""},
        {"a line break in the password", true, "Home DSL", "secret\nvpn.secrets.x:y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(temp_.File("args.log"));
        if (c.nmcli) {
            InstallNmcli();
        } else {
            std::filesystem::remove(temp_.File("bin/nmcli"));
        }
        {
            NmcliDialUp dialUp;
            dialUp.EntryName = c.entry;
            dialUp.Password = c.password;
            EXPECT_THROW(dialUp.Connect(), DialUpError);
            dialUp.DisConnect();
        }
        // A missing log shows nmcli never ran, not for the dial and not for DisConnect either.
        EXPECT_FALSE(Exists("args.log")) << Args();
    }
}

TEST_F(NmcliDialUpTest, ASuccessfulDialIsReportedOnceFromTheEventLoopAndHungUpOnRequest) {
    InstallNmcli({.dial = "exit 0"});
    NmcliDialUp dialUp;
    ConnectedCounter connected(dialUp);
    dialUp.EntryName = Sjis("モバイル");

    dialUp.Connect();
    // Connected is emitted later from the event loop, never from inside Connect.
    EXPECT_EQ(connected.count, 0) << "reported from inside Connect";
    ASSERT_TRUE(WaitUntil([&] { return connected.count > 0; }));
    EXPECT_FALSE(WaitUntil([&] { return connected.count > 1; }, 300));
    // The entry name reaches nmcli as UTF-8. With no user name or password, no passwd-file
    // argument is passed.
    EXPECT_EQ(Args(), "[connection][up][id][モバイル]\n");

    dialUp.DisConnect();
    // The hang-up runs `connection down` through the event loop, so the test waits for exactly one
    // such call.
    ASSERT_TRUE(WaitUntil([&] { return CountInArgs("[connection][down][id][モバイル]") == 1; }))
        << Args();
}

// The credentials travel in a pipe that nmcli alone inherits: they are never in a file, and
// they go with nmcli however it ends.
TEST_F(NmcliDialUpTest, CredentialsReachNmcliOnlyThroughAPipe) {
    struct Case {
        const char* name;
        std::string userName;
        std::string dial;
        std::string expectedFile;
        int expectedConnected;
    };
    const std::string password = "pa:ss ワード";  // UTF-8 in the file, with a colon and a blank
    // The password goes under five keys, and a user name adds two more lines ahead of these.
    const std::string passwordLines = "pppoe.password:" + password + "\ngsm.password:" + password +
                                      "\ncdma.password:" + password +
                                      "\n802-1x.password:" + password +
                                      "\nvpn.secrets.password:" + password + "\n";
    const Case cases[] = {
        {"user name and password, the dial connects", Sjis("ユーザー"), "exit 0",
         "pppoe.username:ユーザー\n802-1x.identity:ユーザー\n" + passwordLines, 1},
        {"password only, the dial fails", "", "echo 'Error: activation failed' >&2; exit 4",
         passwordLines, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(temp_.File("args.log"));
        InstallNmcli({.dial = c.dial});
        NmcliDialUp dialUp;
        ConnectedCounter connected(dialUp);
        dialUp.EntryName = "Home DSL";
        dialUp.UserName = c.userName;
        // The password is given in Shift-JIS, and the expected file content is UTF-8.
        dialUp.Password = Sjis(password);

        dialUp.Connect();
        // Once the pid line is complete, the script has already recorded the secrets.
        ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
        // The dial's outcome is reported once when it connects, never when it fails.
        EXPECT_TRUE(WaitUntil([&] { return connected.count >= c.expectedConnected; }));
        EXPECT_FALSE(WaitUntil([&] { return connected.count > c.expectedConnected; }, 300));

        const std::string secretsPath = Recorded("secrets.path");
        // A /dev/fd path plus the fifo kind shows nmcli read an inherited pipe, not a file on
        // disk.
        EXPECT_TRUE(secretsPath.starts_with("/dev/fd/")) << secretsPath;
        EXPECT_EQ(Recorded("secrets.kind"), "fifo\n");
        EXPECT_EQ(Recorded("secrets.txt"), c.expectedFile);
        EXPECT_TRUE(std::filesystem::is_empty(runtime_));
        EXPECT_EQ(Args(), "[connection][up][id][Home DSL][passwd-file][" + secretsPath + "]\n");
        // Neither the password nor the user name appears among nmcli's arguments.
        EXPECT_THAT(Args(), Not(HasSubstr("pa:ss")));
        EXPECT_THAT(Args(), Not(HasSubstr("ユーザー")));
        // Removing the pid file makes the next case's Dialling wait for its own run.
        std::filesystem::remove(temp_.File("dial.pid"));
    }
}

TEST_F(NmcliDialUpTest, HangingUpWhileDiallingKillsTheDialAndTakesTheProfileDown) {
    // exec makes sleep replace the shell, so the recorded pid is the process to be killed.
    InstallNmcli({.dial = "exec sleep 30"});
    NmcliDialUp dialUp;
    ConnectedCounter connected(dialUp);
    dialUp.EntryName = "Home DSL";
    dialUp.Password = "secret";
    dialUp.Connect();
    ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
    const pid_t dial = DialPid();

    dialUp.DisConnect();
    // DisConnect ends the running dial, and then takes the profile down once.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(dial); }));
    ASSERT_TRUE(WaitUntil([&] { return CountInArgs("[connection][down][id][Home DSL]") == 1; }))
        << Args();
    // The killed dial never counts as connected.
    EXPECT_EQ(connected.count, 0);

    // Hung up already: a second request has nothing to do.
    dialUp.DisConnect();
    // A second DisConnect after the hang-up starts no second `connection down`.
    EXPECT_FALSE(WaitUntil([&] { return CountInArgs("[down]") > 1; }, 300)) << Args();
}

TEST_F(NmcliDialUpTest, DestroyingTheObjectWhileDiallingLeavesNoProcessOrDialBehind) {
    InstallNmcli({.dial = "exec sleep 30"});
    // The factory gives the system dial-up object, which the test destroys while a dial is still
    // running.
    auto dialUp = Sumirel::CreateSystemDialUp();
    dialUp->EntryName = "Home DSL";
    dialUp->UserName = "user";
    dialUp->Connect();
    ASSERT_TRUE(WaitUntil([&] { return Dialling(); }));
    const pid_t dial = DialPid();

    dialUp.reset();
    // These checks run without waiting, so destruction itself must kill the dial and run
    // `connection down` before it returns.
    EXPECT_TRUE(ProcessGone(dial));
    EXPECT_EQ(CountInArgs("[connection][down][id][Home DSL]"), 1) << Args();
}

}  // namespace
