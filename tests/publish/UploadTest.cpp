/*
 * Drives the upload window TUpdateForm against local FTP, SFTP and fake dial-up servers, and
 * checks what it logs, what lands on the server and what is left there. Each test builds its
 * window through Window(), which wires in the fixture's client and FakeDialUp the way the menu
 * command does. The test then runs the window with Exec() or show() and reads the log back through
 * Log(), which converts it from Shift JIS. Reason(), Outcome() and WithoutReason() split a failed
 * run's log at its last 失敗 line into the steps, the free-text reason and the closing lines about
 * the site, so exact comparisons do not depend on server wording. init() and cleanup() give every
 * test a fresh temporary folder, client and dialer.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/qt/ShiftJisCodec.h"
#include "platform/widgets/SumirelApplication.h"
#include "publish/Manifest.h"
#include "publish/UploadMessages.h"
#include "publish/UploadSequence.h"
#include "publish/UploadSetup.h"
#include "publish/window/UpdateUnit.h"
#include "settings/Scramble.h"
#include "shell/Unit1.h"
#include "support/FakeDialUp.h"
#include "support/FakeDialogs.h"
#include "support/FtpServer.h"
#include "support/MessageCheck.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "transfer/UploadClient.h"
#include "transfer/ftp/FtpClient.h"
#include "transfer/sftp/SftpClient.h"
#include "transfer/sftp/SshServers.h"

using Sumirel::TUpdateForm;
using SumirelTest::FtpServer;
using SumirelTest::ReadBytes;

namespace {

// Lets the Japanese literals in this file stay readable as UTF-8 source; the window's log is
// compared against them after Log() has converted it.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The log lines as text, for comparing with expected ones.
QStringList Log(const TUpdateForm& form) {
    QStringList lines;
    for (const std::string& line : form.LogLines()) {
        lines << Sumirel::FromShiftJis(line);
    }
    return lines;
}

// The line written when a file starts, naming the local path the window was given. For example,
// Sending("/tmp/x/a.html") gives ファイル /tmp/x/a.html を転送中. The cancel and close tests also watch
// the memo for this line to time their clicks.
QString Sending(const std::string& path) {
    return U("ファイル ") + QString::fromStdString(path) + U(" を転送中");
}

// Fixed lines of a run: connecting, connected, sent, checked by size, the rename pass starting and
// ending, and the failure marker that Reason() and Outcome() search for.
const QString kConnecting = U("接続中");
const QString kConnected = U("接続完了");
const QString kSent = U("転送完了");
const QString kFailed = U("失敗");
// Expected once TLS is negotiated with the test FTP server, before any certificate question or
// refusal.
const QString kTlsNote = U("TLS (TLS 1.3) で暗号化して接続しました。");
const QString kChecked = U("確認: サーバー上の大きさが一致しました");
const QString kNotChecked = U("未確認: サーバーが大きさもハッシュも答えないため、確認していません");
const QString kPublishing = U("すべてのファイルが届いたので、サーバー上のファイルを入れ替えます");
const QString kPublished = U("入れ替え完了: サイトを更新しました");
const QString kCancelled = U("キャンセルされました");
const QString kStopped = U("中止しました");
const QString kSiteUnchanged = U("サーバー上のサイトは変更されていません");
const QString kTemporariesRemoved = U("送った一時ファイルは削除しました");

// What a failed upload says after its reason: what became of the site.
bool IsOutcomeLine(const QString& line) {
    // The two outcome lines with variable text are matched by their opening words. Any other line
    // after 失敗 is taken as part of the reason.
    return line == kStopped || line == kSiteUnchanged || line == kTemporariesRemoved ||
           line.startsWith(U("サイトの一部だけが")) ||
           line.startsWith(U("一時ファイルを削除できません"));
}

// The reason that follows 失敗 (its text is the server's or the system's, perhaps on more
// than one line), up to the lines that say what became of the site.
QString Reason(const QStringList& lines) {
    const qsizetype failed = lines.lastIndexOf(kFailed);
    QStringList reason;
    for (qsizetype i = failed + 1; failed >= 0 && i < lines.size() && !IsOutcomeLine(lines[i]);
         ++i) {
        reason << lines[i];
    }
    // Multi-line server text is joined back with newlines and then trimmed, so a reason made only
    // of blank lines counts as empty.
    return reason.join('\n').trimmed();
}

// The lines after the reason: what became of the site.
QStringList Outcome(const QStringList& lines) {
    QStringList outcome;
    // Starting at lastIndexOf + 1 makes i equal 0 when 失敗 is absent, and the i > 0 test then
    // returns an empty list. Reason lines in between are skipped rather than ending the scan.
    for (qsizetype i = lines.lastIndexOf(kFailed) + 1; i > 0 && i < lines.size(); ++i) {
        if (IsOutcomeLine(lines[i])) {
            outcome << lines[i];
        }
    }
    return outcome;
}

// The log up to 失敗, without the reason and what follows it; the reason must be there and
// say something.
QStringList WithoutReason(QStringList lines) {
    const qsizetype failed = lines.lastIndexOf(kFailed);
    if (failed >= 0) {
        const QString reason = Reason(lines);
        // Cuts the log just after 失敗, so a test can compare the steps exactly while the reason's
        // wording stays free.
        lines = lines.mid(0, failed + 1);
        // An empty reason becomes a visible extra line, so a comparison ending in kFailed fails
        // instead of passing silently.
        if (reason.isEmpty()) {
            lines << "<no reason>";
        }
    }
    return lines;
}

// Runs the window's modal loop; a window that stays open after a failure is closed with its
// button, as the user would once they have read why.
void Exec(TUpdateForm& form) {
    // Polls every 50 ms because the 閉じる button only appears once a run has failed. Without the
    // click, a failed run's exec() would not return and the test would hang. A successful run
    // closes itself, and the timer simply ends with this function.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, &form, [&form] {
        if (form.Button1->text() == U("閉じる")) {
            form.Button1->click();
        }
    });
    closer.start();
    form.exec();
}

}  // namespace

// One test object runs every slot in turn. The three fixtures below are made again for each test
// by init() and released by cleanup().
class UploadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SumirelTest::TempDir> local;
    // The client a window uses by default. Tests aim it at a server with Aim(), and may put an
    // SFTP client in the window instead.
    std::unique_ptr<Sumirel::FtpClient> ftp;
    // Records the dial-up calls the window makes, and lets a test report the connection at a
    // moment of its choosing.
    std::unique_ptr<SumirelTest::FakeDialUp> dial;

    std::string Local(const std::string& name, const std::string& bytes) {
        // Creates any parent folders (for a/index.html, the folder a), then writes through TempDir
        // with the name relative to its root. It returns what Write returns, which the tests use
        // as the local path.
        const auto path = local->Path() / name;
        std::filesystem::create_directories(path.parent_path());
        return local->Write(std::filesystem::relative(path, local->Path()).string(), bytes);
    }

    void Aim(const FtpServer& server, const std::string& user = "writer",
             const std::string& password = "secret") {
        // Loopback host and the server's own port. writer and secret are the usual login;
        // failuresEndWithFailed passes reader, or a wrong password, to get a refusal.
        ftp->Host = "127.0.0.1";
        ftp->Port = server.Port();
        ftp->UserID = user;
        ftp->Password = password;
    }

    // A window set up as the menu command sets it up.
    std::unique_ptr<TUpdateForm> Window(std::vector<std::string> files, std::string remoteDir = {},
                                        bool dialUp = false, bool hangUp = false) {
        auto form = std::make_unique<TUpdateForm>();
        form->SendFiles = std::move(files);
        form->RemoteDir = std::move(remoteDir);
        // The client and dialer stay owned by the fixture's unique_ptr members; the window only
        // holds their addresses.
        form->FtpClient_ = ftp.get();
        form->DialUpLink = dial.get();
        form->UseDialUp = dialUp;
        form->HangUpAfter = hangUp;
        form->BindDialUp(dial.get());
        // The suite runs once with one connection and once with more (see CMakeLists.txt);
        // the extra ones speak the protocol of the window's client.
        form->Connections = qEnvironmentVariableIntValue("SUMIREL_TEST_CONNECTIONS");
        TUpdateForm* window = form.get();
        // Extra clients take the type of whatever FtpClient_ holds when the window asks, not when
        // the window was built. A test that sets FtpClient_ to an SftpClient after Window()
        // therefore still gets SFTP extras.
        form->MakeClient = [window]() -> std::unique_ptr<Sumirel::UploadClient> {
            if (dynamic_cast<Sumirel::SftpClient*>(window->FtpClient_) != nullptr) {
                return std::make_unique<Sumirel::SftpClient>();
            }
            return std::make_unique<Sumirel::FtpClient>();
        };
        return form;
    }

    // The server reads slowly enough that a file takes a few seconds to send, so Cancel
    // surely lands while it is on its way.
    static FtpServer::Options Throttled() {
        // 256 KiB a second against the 768 KiB of BigFile() gives about three seconds per file,
        // long enough for a click 300 or 500 ms in.
        FtpServer::Options options;
        options.throttle = 256 * 1024;
        return options;
    }
    static const std::string& BigFile() {
        // Built once and shared. It is much larger than the 64 KiB after which the dropping and
        // stalling servers act.
        static const std::string bytes(768 * 1024, 'x');
        return bytes;
    }

    static std::string Remote(const FtpServer& server, const std::string& name) {
        // Reads the file at the server's root. The tests rely on ReadBytes giving <missing> for a
        // file that does not exist.
        return ReadBytes((server.Root() / name).string());
    }

private slots:
    void init() {
        // Every test starts with a new temporary folder, so files and manifest copies left by one
        // test cannot make a later test skip files as unchanged.
        local = std::make_unique<SumirelTest::TempDir>();
        // The local copies of the servers' manifests stay with the test.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(local->File("state")));
        ftp = std::make_unique<Sumirel::FtpClient>();
        dial = std::make_unique<SumirelTest::FakeDialUp>();
    }
    void cleanup() {
        // Released in the reverse order of init(), with the temporary folder last.
        dial.reset();
        ftp.reset();
        local.reset();
    }

    void remoteNameIsTheLastPart_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("remote");
        QTest::newRow("full path") << "/home/u/site/index.html"
                                   << "index.html";
        QTest::newRow("relative") << "out/Diary.html"
                                  << "Diary.html";
        QTest::newRow("bare name") << "Diary.html"
                                   << "Diary.html";
        // Only the last path part is kept, so a path ending in a slash gives an empty name.
        QTest::newRow("folder only") << "site/"
                                     << "";
    }
    void remoteNameIsTheLastPart() {
        QFETCH(QString, path);
        QFETCH(QString, remote);
        QCOMPARE(QString::fromStdString(Sumirel::RemoteName(path.toStdString())), remote);
    }

    void sendsEveryFileInOrderAndClosesItself_data() {
        QTest::addColumn<QString>("remoteDir");
        QTest::newRow("login folder") << "";
        QTest::newRow("DefaultDir") << "site";
    }
    void sendsEveryFileInOrderAndClosesItself() {
        QFETCH(QString, remoteDir);
        FtpServer server;
        // Made for the DefaultDir row; the login-folder row writes straight to the root.
        std::filesystem::create_directory(server.Root() / "site");
        Aim(server);
        const std::string a = Local("a/index.html", "<p>a</p>\r\n");
        // The explicit length of 7 keeps the NUL byte. The CR LF and the lone LF check that bytes
        // arrive unchanged, with no line-ending conversion.
        const std::string b = Local("b/other.html", std::string("bin\0\r\n\n", 7));
        const std::string page = Local("Diary.html", "<p>page</p>\n");
        auto form = Window({a, b, page}, remoteDir.toStdString());
        Exec(*form);
        // The two folder-change lines are only logged when a remote folder is set.
        QStringList expected{kConnecting, kConnected};
        if (!remoteDir.isEmpty()) {
            expected << remoteDir + U("へ変更") << U("ディレクトリ変更完了");
        }
        // Each file is sent and checked in the order given. Only after all three does the rename
        // pass make them live.
        expected << Sending(a) << kSent << kChecked << Sending(b) << kSent << kChecked
                 << Sending(page) << kSent << kChecked << kPublishing << kPublished;
        QCOMPARE(Log(*form), expected);
        QVERIFY(!form->Aborted);
        const auto folder = server.Root() / remoteDir.toStdString();
        QCOMPARE(ReadBytes((folder / "index.html").string()), std::string("<p>a</p>\r\n"));
        QCOMPARE(ReadBytes((folder / "other.html").string()), std::string("bin\0\r\n\n", 7));
        QCOMPARE(ReadBytes((folder / "Diary.html").string()), std::string("<p>page</p>\n"));
    }

    // Which of the two would win is nobody's choice: the upload stops before connecting,
    // naming both.
    void sameRemoteNameTwiceStopsBeforeConnecting() {
        FtpServer server;
        Aim(server);
        const std::string first = Local("one/index.html", "first");
        const std::string second = Local("two/index.html", "second");
        auto form = Window({first, second});
        Exec(*form);
        QCOMPARE(WithoutReason(Log(*form)), QStringList{kFailed});
        QVERIFY(Reason(Log(*form)).contains(QString::fromStdString(first)));
        QVERIFY(Reason(Log(*form)).contains(QString::fromStdString(second)));
        // An empty command list shows that nothing reached the server, so the clash was found
        // before connecting.
        QVERIFY(server.Commands().empty());
    }

    // A name that would leave the remote folder is refused before anything connects.
    void remoteNameOutsideTheFolderIsRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../Diary.html";
        QTest::newRow("parent inside") << "archive/../../Diary.html";
        QTest::newRow("absolute") << "/Diary.html";
        QTest::newRow("empty part") << "archive//Diary.html";
    }
    void remoteNameOutsideTheFolderIsRefused() {
        QFETCH(QString, name);
        FtpServer server;
        Aim(server);
        auto form = Window({Local("Diary.html", "page")});
        // RemoteNames replaces the name taken from the local path, which is how a name outside the
        // folder can be requested.
        form->RemoteNames = {name.toStdString()};
        Exec(*form);
        QCOMPARE(WithoutReason(Log(*form)), QStringList{kFailed});
        QVERIFY(Reason(Log(*form)).contains(name));
        QVERIFY(server.Commands().empty());
    }

    // A site of month pages in a folder and a picture in another: the picture the pages show
    // goes before any page, the folders are made on the server, and every file lands at its
    // place under DefaultDir, with no temporary file left.
    void siteFoldersAreMadeAndPicturesGoFirst_data() {
        QTest::addColumn<bool>("sftp");
        QTest::newRow("FTP") << false;
        QTest::newRow("SFTP, sshd") << true;
    }
    void siteFoldersAreMadeAndPicturesGoFirst() {
        QFETCH(bool, sftp);
        // unused.jpg and notes.html are on disk, but the plan is expected to leave them out. The
        // picture a page links goes before the pages.
        const std::string picture = Local("images/20241213-1.jpg", "jpeg bytes");
        Local("images/unused.jpg", "not shown");
        const std::string may =
            Local("archive/202405.html", "<img src=\"../images/20241213-1.jpg\">");
        const std::string misc = Local("archive/misc.html", "<p>misc</p>");
        Local("archive/notes.html", "not a month page");
        const std::string page = Local("Diary.html", "<a href=\"images/20241213-1.jpg\">x</a>");
        Sumirel::Settings settings;
        settings.HtmlFileName = page;
        settings.Archive.Folder = (local->Path() / "archive").string();
        settings.Ftp.HostName = "127.0.0.1";
        settings.Ftp.DefaultDir = "site";
        Sumirel::FtpClient planner;
        // A null dial-up component is passed. Only the plan is used here, and its order is checked
        // before any server exists.
        const Sumirel::UploadSetup setup = Sumirel::SetUpUpload(settings, planner, nullptr);
        QCOMPARE(setup.Plan.SendFiles, (std::vector<std::string>{picture, may, misc, page}));
        const std::vector<std::string> names{"images/20241213-1.jpg", "archive/202405.html",
                                             "archive/misc.html", "Diary.html"};
        QCOMPARE(setup.Plan.RemoteNames, names);

        std::unique_ptr<FtpServer> ftpServer;
        std::unique_ptr<SshTest::OpenSshServer> sshd;
        SumirelTest::TempDir home;
        Sumirel::SftpClient sftpClient;
        std::filesystem::path root;
        if (sftp) {
            const SshTest::KeyPair clientKey = SshTest::MakeKey(home.File("id_ed25519"));
            SshTest::OpenSshServer::Options options;
            options.authorizedKeys = clientKey.publicLine + "\n";
            sshd = std::make_unique<SshTest::OpenSshServer>(options);
            sftpClient.Options.Host = "127.0.0.1";
            sftpClient.Options.SshFolder = home.Path().string();
            sftpClient.Options.Port = sshd->Port();
            sftpClient.Options.UserID = SshTest::CurrentUser();
            sftpClient.Options.Fingerprint = sshd->HostKey().fingerprint;
            root = sshd->Root();
        } else {
            ftpServer = std::make_unique<FtpServer>();
            Aim(*ftpServer);
            root = ftpServer->Root();
        }
        std::filesystem::create_directory(root / "site");
        // The window takes the plan's files, names and ChangedOnly flag, as the menu command would
        // pass them.
        auto form = Window(setup.Plan.SendFiles, "site");
        form->RemoteNames = setup.Plan.RemoteNames;
        form->ChangedOnly = setup.Plan.ChangedOnly;
        if (sftp) {
            // Set after Window(), so MakeClient sees the SftpClient and makes SFTP extra
            // connections too.
            form->FtpClient_ = &sftpClient;
        }
        Exec(*form);
        const QStringList log = Log(*form);
        QVERIFY2(form->Succeeded, qPrintable(log.join('\n')));
        QVERIFY(log.indexOf(Sending(picture)) >= 0);
        // The picture's transfer line must come before that of the month page that shows it.
        QVERIFY(log.indexOf(Sending(picture)) < log.indexOf(Sending(may)));

        // The manifest holds the pictures: the next upload sends none of them again.
        auto again = Window(setup.Plan.SendFiles, "site");
        again->RemoteNames = setup.Plan.RemoteNames;
        again->ChangedOnly = setup.Plan.ChangedOnly;
        // Same client and same server: with ChangedOnly set, the second run is expected to have
        // nothing to send.
        again->FtpClient_ = form->FtpClient_;
        Exec(*again);
        QVERIFY2(again->Succeeded, qPrintable(Log(*again).join('\n')));
        QCOMPARE(again->FilesSent, 0);
        QVERIFY(Log(*again).filter(U("を転送中")).isEmpty());
        const std::filesystem::path site = root / "site";
        for (std::size_t i = 0; i < names.size(); ++i) {
            // SendFiles and names are in the same order, so entry i of one is the local source of
            // entry i of the other.
            QCOMPARE(ReadBytes((site / names[i]).string()), ReadBytes(setup.Plan.SendFiles[i]));
        }
        QVERIFY(!std::filesystem::exists(site / "images" / "unused.jpg"));
        QVERIFY(!std::filesystem::exists(site / "archive" / "notes.html"));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
            const std::string name = entry.path().filename().string();
            // The manifest itself is allowed. Any other name containing .sumirel- would be a
            // temporary file left behind.
            QVERIFY2(name == Sumirel::kManifestName || name.find(".sumirel-") == std::string::npos,
                     entry.path().c_str());
        }
    }

    void failuresEndWithFailed_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("missing remote folder") << "folder";
        QTest::newRow("missing local file in the middle") << "local";
        QTest::newRow("refused STOR") << "reader";
    }
    void failuresEndWithFailed() {
        QFETCH(QString, scenario);
        FtpServer server;
        // reader logs in but is refused STOR; the password row swaps in a wrong password so that
        // login itself fails.
        Aim(server, scenario == "reader" ? "reader" : "writer",
            scenario == "password" ? "wrong" : "secret");
        const std::string a = Local("a.html", "a");
        const std::string missing = (local->Path() / "missing.html").string();
        const std::string page = Local("Diary.html", "page");
        std::vector<std::string> files{a, page};
        if (scenario == "local") {
            // A missing file between two present ones: a is sent and checked, the run stops at the
            // missing file, and page is never started.
            files = {a, missing, page};
        }
        auto form = Window(files, scenario == "folder" ? "nowhere" : "");
        Exec(*form);
        QStringList expected{kConnecting};
        if (scenario == "folder") {
            expected << kConnected << U("nowhereへ変更");
        } else if (scenario == "local") {
            expected << kConnected << Sending(a) << kSent << kChecked << Sending(missing);
        } else if (scenario == "reader") {
            expected << kConnected << Sending(a);
        }
        expected << kFailed;
        QCOMPARE(WithoutReason(Log(*form)), expected);
        QVERIFY(form->Aborted);
        QVERIFY(!form->Succeeded);
        // Why, in Japanese, with the server's own words after it.
        const QString reason = Reason(Log(*form));
        if (scenario == "password") {
            QVERIFY2(reason.contains(U("ユーザー名かパスワードが違います")), qPrintable(reason));
            QVERIFY2(reason.endsWith(U("530 Authentication failed.")), qPrintable(reason));
        } else if (scenario == "folder") {
            QVERIFY2(reason.contains(U("フォルダ nowhere がないか")), qPrintable(reason));
            QVERIFY2(reason.contains(U("550 ")), qPrintable(reason));
        }
        // The outcome must name the site as unchanged. The next check also requires that a.html,
        // already sent in the local row, is neither live nor left under a temporary name.
        QVERIFY(Outcome(Log(*form)).contains(kSiteUnchanged));
        // Nothing went live, and nothing is left under a temporary name.
        QCOMPARE(server.Files(), std::vector<std::string>{});
    }

    // Cancel in the middle of a file, the middle one or the last: the transfer stops there
    // and then, its temporary file goes, and every live file stays as it was.
    void cancelStopsTheFileUnderWayAndLeavesTheSiteAsItWas_data() {
        QTest::addColumn<bool>("last");
        QTest::newRow("middle file") << false;
        QTest::newRow("last file") << true;
    }
    void cancelStopsTheFileUnderWayAndLeavesTheSiteAsItWas() {
        QFETCH(bool, last);
        FtpServer server(Throttled());
        Aim(server);
        // The server starts with old copies of all three files, so the test can tell whether any
        // live file was replaced.
        for (const char* name : {"a.html", "b.html", "Diary.html"}) {
            Local(std::string("old/") + name, std::string("old ") + name);
            std::filesystem::copy_file(local->Path() / "old" / name, server.Root() / name);
        }
        const std::string a = Local("a.html", "a");
        // Only the file the cancel is meant to hit is big: b in the middle row, the page in the
        // last row.
        const std::string b = Local("b.html", last ? "b" : BigFile());
        const std::string page = Local("Diary.html", last ? BigFile() : "page");
        const std::string& big = last ? page : b;
        auto form = Window({a, b, page});
        // The click is handled inside the client's wait, a few tenths of a second into a file
        // that takes seconds to send.
        connect(form->Memo, &QPlainTextEdit::textChanged, form.get(), [&] {
            // The check runs on every memo change and matches only while the big file's line is
            // the newest one, so the click lands 300 ms into that file.
            if (form->Memo->toPlainText().endsWith(Sending(big))) {
                QTimer::singleShot(300, form->Button1, &QPushButton::click);
            }
        });
        Exec(*form);
        const QStringList log = Log(*form);
        QStringList expected{kConnecting, kConnected, Sending(a), kSent, kChecked, Sending(b)};
        if (last) {
            expected << kSent << kChecked << Sending(page);
        }
        // After 失敗 the reason is the single キャンセルされました line, followed by three outcome lines.
        expected << kFailed << kCancelled << kStopped << kSiteUnchanged << kTemporariesRemoved;
        QCOMPARE(log, expected);
        QVERIFY(!form->Succeeded);
        QCOMPARE(Sumirel::FromShiftJis(form->Summary),
                 U("転送を中止しました。サイトは変更されていません"));
        // Expected in byte order, so Diary.html, with its capital D, comes before the lower-case
        // names.
        QCOMPARE(server.Files(), (std::vector<std::string>{"Diary.html", "a.html", "b.html"}));
        for (const char* name : {"a.html", "b.html", "Diary.html"}) {
            QCOMPARE(Remote(server, name), std::string("old ") + name);
        }
    }

    // Over SFTP, Cancel stops a write the server stopped answering, at once rather than at
    // the stall limit, and the temporary file goes on a new connection.
    void sftpCancelStopsTheWriteAndLeavesTheSiteAsItWas() {
        SshTest::ParamikoSftpServer::Options options;
        // The server stops answering after 64 KiB, so the write hangs partway through the 768 KiB
        // file.
        options.stallAfter = 64 * 1024;
        SshTest::ParamikoSftpServer server(options);
        SumirelTest::TempDir home;
        Sumirel::SftpClient sftp;
        sftp.Options.Host = "127.0.0.1";
        sftp.Options.SshFolder = home.Path().string();
        sftp.Options.Port = server.Port();
        sftp.Options.UserID = SshTest::ParamikoSftpServer::kUser;
        sftp.Options.Password = SshTest::ParamikoSftpServer::kPassword;
        sftp.Options.Fingerprint = server.HostKey().fingerprint;
        // With a 60-second stall limit, a test that finishes quickly shows that Cancel, not the
        // limit, ended the write.
        sftp.Options.StallLimit = std::chrono::seconds(60);
        std::ofstream(server.Root() / "Diary.html") << "old";
        const std::string page = Local("Diary.html", BigFile());
        auto form = Window({page});
        form->FtpClient_ = &sftp;
        connect(form->Memo, &QPlainTextEdit::textChanged, form.get(), [&] {
            if (form->Memo->toPlainText().endsWith(Sending(page))) {
                QTimer::singleShot(500, form->Button1, &QPushButton::click);
            }
        });
        Exec(*form);
        const QStringList log = Log(*form);
        QVERIFY(!form->Succeeded);
        QCOMPARE(Reason(log), kCancelled);
        QCOMPARE(Outcome(log), (QStringList{kStopped, kSiteUnchanged, kTemporariesRemoved}));
        QCOMPARE(ReadBytes((server.Root() / "Diary.html").string()), std::string("old"));
        // The temporary name is the final one with a leading dot and a .sumirel-part suffix, as
        // the FTP leftover test also expects.
        QVERIFY(!std::filesystem::exists(server.Root() / ".Diary.html.sumirel-part"));
    }

    // A failure before the rename pass changes no live file and leaves no temporary file:
    // the third of three files refused, or a rename the server claims but never made.
    void failedPublishLeavesTheSiteAsItWas_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("third file refused") << "refused";
        QTest::newRow("rename only claimed") << "lying";
    }
    void failedPublishLeavesTheSiteAsItWas() {
        QFETCH(QString, scenario);
        FtpServer::Options options;
        if (scenario == "refused") {
            // c.html is refused with the server's 552 full-disk reply, so a and b have arrived but
            // nothing has been renamed yet.
            options.refuseStore = "c.html";
        } else {
            // The server answers a rename as done without renaming. The test expects the window to
            // report the site as unchanged all the same.
            options.lyingRename = true;
        }
        FtpServer server(options);
        Aim(server);
        for (const char* name : {"a.html", "b.html", "c.html"}) {
            std::ofstream(server.Root() / name) << "old";
        }
        auto form =
            Window({Local("a.html", "new a"), Local("b.html", "new b"), Local("c.html", "new c")});
        Exec(*form);
        const QStringList log = Log(*form);
        QVERIFY(!form->Succeeded);
        QCOMPARE(Outcome(log), (QStringList{kSiteUnchanged, kTemporariesRemoved}));
        if (scenario == "refused") {
            QVERIFY2(Reason(log).contains(U("容量が足りない")), qPrintable(Reason(log)));
            QVERIFY(Reason(log).endsWith(U("552 Disk quota exceeded.")));
            // With a refused file, the rename pass is never announced.
            QVERIFY(!log.contains(kPublishing));
        }
        QCOMPARE(Sumirel::FromShiftJis(form->Summary),
                 U("転送に失敗しました。サイトは変更されていません"));
        QCOMPARE(server.Files(), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
        for (const char* name : {"a.html", "b.html", "c.html"}) {
            QCOMPARE(Remote(server, name), std::string("old"));
        }
    }

    // A server that will not rename over a file: the live page is moved aside, never
    // deleted, until the new one stands in its place.
    void livePageIsNeverDeletedBeforeItsSuccessorIsInPlace() {
        FtpServer::Options options;
        // Renaming onto an existing name is refused, so the old page has to be moved aside before
        // the new one can take its name.
        options.refuseRenameOver = true;
        FtpServer server(options);
        Aim(server);
        std::ofstream(server.Root() / "Diary.html") << "old";
        auto form = Window({Local("Diary.html", "new page")});
        Exec(*form);
        QVERIFY(form->Succeeded);
        QVERIFY(Log(*form).contains(
            U("サーバーが上書きの名前変更を受け付けないため、古い Diary.html をいったん別名に移して"
              "から入れ替えました")));
        for (const std::string& command : server.Commands()) {
            // The live page may be renamed aside; what the test forbids is a delete of it.
            QVERIFY2(command != "DELE Diary.html", "the live page was deleted");
        }
        QCOMPARE(Remote(server, "Diary.html"), std::string("new page"));
        // Only the new page remains: the moved-aside copy and the temporary file are both gone.
        QCOMPARE(server.Files(), std::vector<std::string>{"Diary.html"});
    }

    // A connection cut in the middle of a file leaves its temporary file on the server; the
    // next upload of that file removes it first.
    void leftoverOfACutConnectionIsRemovedByTheNextUpload() {
        FtpServer::Options options;
        // The session is dropped after 64 KiB, well inside the 768 KiB file.
        options.dropAfter = 64 * 1024;
        FtpServer server(options);
        Aim(server);
        const std::string big = Local("big.html", BigFile());
        ftp->Connect();
        // Stage is called directly, outside any window, so the dropped upload leaves its temporary
        // file behind, as the next lines check.
        QVERIFY_THROWS_EXCEPTION(Sumirel::UploadError, ftp->Stage(big, "big.html"));
        ftp->Disconnect();
        QCOMPARE(server.Files(), std::vector<std::string>{".big.html.sumirel-part"});

        auto form = Window({Local("page.html", "page"), big});
        Exec(*form);
        QVERIFY(form->Succeeded);
        QVERIFY(Log(*form).contains(
            U("前回の転送が残した一時ファイル .big.html.sumirel-part を削除しました")));
        // Neither the leftover nor any new temporary file remains after the run.
        QCOMPARE(server.Files(), (std::vector<std::string>{"big.html", "page.html"}));
    }

    void silentServerFailsAtTheStallLimit() {
        FtpServer::Options options;
        options.silent = true;
        FtpServer server(options);
        Aim(server);
        // One second instead of the default, so the silent server fails the run quickly; the
        // failure comes before 接続完了 is logged.
        ftp->SetStallLimit(std::chrono::milliseconds(1000));
        auto form = Window({Local("Diary.html", "page")});
        Exec(*form);
        QCOMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kFailed}));
    }

    void dialUpThenTransfer_data() {
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("hang up after") << true;
        QTest::newRow("stay connected") << false;
    }
    void dialUpThenTransfer() {
        QFETCH(bool, hangUp);
        FtpServer server;
        Aim(server);
        dial->EntryName = "office";
        const std::string page = Local("Diary.html", "page");
        auto form = Window({page}, {}, true, hangUp);
        form->show();
        // show() starts the run without a modal loop, and the window waits in 接続中 for the dialer.
        QTRY_COMPARE(Log(*form), QStringList{kConnecting});
        QCOMPARE(dial->calls, QStringList{"connect office"});
        QVERIFY(form->isVisible());
        // Reporting the connection lets the transfer start; on success the window then hides
        // itself.
        dial->ReportConnected();
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(Log(*form), (QStringList{kConnecting, kConnected, Sending(page), kSent, kChecked,
                                          kPublishing, kPublished}));
        const QStringList calls =
            hangUp ? QStringList{"connect office", "disconnect"} : QStringList{"connect office"};
        QCOMPARE(dial->calls, calls);
        // A second notification starts nothing.
        dial->ReportConnected();
        // Still the seven lines compared above, so the repeated notification added nothing.
        QCOMPARE(Log(*form).size(), 7);
    }

    void hangUpWithoutDialUpNeverCallsTheDialer() {
        FtpServer server;
        Aim(server);
        auto form = Window({Local("Diary.html", "page")}, {}, false, true);
        Exec(*form);
        // HangUpAfter alone does not reach the dialer while UseDialUp is off.
        QVERIFY(dial->calls.isEmpty());
    }

    void dialThatCannotStartWaitsForCancel() {
        dial->failToStart = true;
        auto form = Window({Local("Diary.html", "page")}, {}, true, true);
        form->show();
        QTRY_COMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kFailed}));
        // EntryName was never set, hence connect followed by an empty name. The failed start is
        // still followed by a disconnect.
        QCOMPARE(dial->calls, (QStringList{"connect ", "disconnect"}));
        QVERIFY(form->isVisible());
        // With no Exec closer running, the window stays open with a 閉じる button and a 失敗 title
        // until it is clicked.
        QCOMPARE(form->Button1->text(), U("閉じる"));
        QCOMPARE(form->windowTitle(), U("失敗"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
    }

    void cancelWhileDiallingHangsUpAndSendsNothing() {
        FtpServer server;
        Aim(server);
        auto form = Window({Local("Diary.html", "page")}, {}, true, false);
        form->show();
        QTRY_COMPARE(Log(*form), QStringList{kConnecting});
        // Cancel during the dial closes the window and hangs up, even though HangUpAfter is off
        // here.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(dial->calls, (QStringList{"connect ", "disconnect"}));
        // A connection reported after Cancel must not start sending.
        dial->ReportConnected();
        QCOMPARE(Log(*form), QStringList{kConnecting});
        QCOMPARE(Remote(server, "Diary.html"), std::string("<missing>"));
    }

    // The set-up the window and sumirel-cli share: the client and the dial-up component get
    // the settings whether or not there is anything to send; targets go first, then the page.
    void setUpFromTheSettings_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("missing");
        // An empty missing column means every required setting is present. The other rows name the
        // absent setting as [section] key.
        QTest::newRow("nominal") << "ftp.example.jp"
                                 << "/www/Diary.html" << QString();
        QTest::newRow("no host") << ""
                                 << "/www/Diary.html"
                                 << "[FTP] HostName";
        QTest::newRow("no page") << "ftp.example.jp"
                                 << ""
                                 << "[Files] HtmlFileName";
    }

    void setUpFromTheSettings() {
        QFETCH(QString, host);
        QFETCH(QString, page);
        QFETCH(QString, missing);
        Sumirel::Settings settings;
        settings.HtmlFileName = page.toStdString();
        settings.OtherFiles = {"/www/index.html", "/www/top.html"};
        Sumirel::FTPSetting& ftp = settings.Ftp;
        ftp.HostName = host.toStdString();
        ftp.ID = "user";
        ftp.Pass = "pw";
        ftp.DefaultDir = "/public";
        ftp.Port = 2121;
        // Both dial-up flags are set, so the plan must ask for dialing and for hanging up after.
        ftp.DialUp = ftp.QuitDialUp = true;
        ftp.DialEntryName = "Home";
        ftp.DialID = "dialer";
        ftp.DialPass = "dialpw";
        settings.Ftp.Protocol = "ftpes";
        settings.Ftp.Passive = false;
        // Timeout 0 is expected to give the 60000 ms stall limit checked at the end.
        settings.Ftp.Timeout = 0;
        settings.Feed.FileName = "/www/atom.xml";
        Sumirel::FtpClient client;
        SumirelTest::FakeDialUp dialUp;
        // The client and dialer are filled in even in rows where Missing is set, and the checks
        // below run for every row.
        const Sumirel::UploadSetup setup = Sumirel::SetUpUpload(settings, client, &dialUp);
        QCOMPARE(QString::fromStdString(setup.Missing), missing);
        QCOMPARE(client.Host, host.toStdString());
        QCOMPARE(client.UserID, std::string("user"));
        QCOMPARE(client.Password, std::string("pw"));
        QCOMPARE(client.Port, 2121);
        QCOMPARE(dialUp.EntryName, std::string("Home"));
        QCOMPARE(dialUp.UserName, std::string("dialer"));
        QCOMPARE(dialUp.Password, std::string("dialpw"));
        QCOMPARE(setup.Plan.RemoteDir, std::string("/public"));
        // The feed goes up after the page whose entries it names.
        QCOMPARE(setup.Plan.SendFiles,
                 (std::vector<std::string>{"/www/index.html", "/www/top.html", page.toStdString(),
                                           "/www/atom.xml"}));
        QVERIFY(setup.Plan.UseDialUp && setup.Plan.HangUpAfter);
        const Sumirel::ConnectionOptions options = Sumirel::UploadConnection(settings.Ftp);
        QCOMPARE(options.Host, host.toStdString());
        QCOMPARE(options.Port, 2121);
        // ftpes is expected to turn TLS on, and Passive false is carried through unchanged.
        QVERIFY(options.Tls && !options.Passive);
        QCOMPARE(options.StallLimit, std::chrono::milliseconds(60000));
    }

    // The client follows Protocol whatever its case; SFTP takes SSH's port when the settings
    // give none (0, or the FTP port the table falls back on).
    void clientForTheProtocol_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("sftp");
        QTest::addColumn<int>("expectedPort");
        // Port 21 is the table's fallback, so an SFTP row given 21 expects 22.
        QTest::newRow("missing: FTP") << "" << 21 << false << 21;
        QTest::newRow("ftpes, any case") << "Ftpes" << 990 << false << 990;
        QTest::newRow("SFTP, Port missing") << "sftp" << 21 << true << 22;
        QTest::newRow("SFTP, Port 0") << "SFTP" << 0 << true << 22;
        QTest::newRow("SFTP, own port") << "SFTP" << 2222 << true << 2222;
        // An expectedPort of -1 marks the row whose protocol must be refused with
        // UnknownProtocolError.
        QTest::newRow("unknown") << "scp" << 21 << false << -1;
    }
    void clientForTheProtocol() {
        QFETCH(QString, protocol);
        QFETCH(int, port);
        QFETCH(bool, sftp);
        QFETCH(int, expectedPort);
        Sumirel::FTPSetting ftp;
        ftp.Protocol = protocol.toStdString();
        ftp.Port = port;
        if (expectedPort < 0) {
            QVERIFY_THROWS_EXCEPTION(Sumirel::UnknownProtocolError,
                                     Sumirel::CreateUploadClient(ftp));
            return;
        }
        const std::unique_ptr<Sumirel::UploadClient> client = Sumirel::CreateUploadClient(ftp);
        // Only the SFTP rows must get an SftpClient; the other rows must not.
        QCOMPARE(dynamic_cast<Sumirel::SftpClient*>(client.get()) != nullptr, sftp);
        QCOMPARE(Sumirel::UploadConnection(ftp).Port, expectedPort);
    }

    // Each file goes up under a temporary name beside its final one and is renamed over it.
    void filesAreRenamedIntoPlace() {
        FtpServer server;
        Aim(server);
        const std::string page = Local("Diary.html", "page");
        auto form = Window({page});
        Exec(*form);
        QVERIFY(form->Succeeded);
        QCOMPARE(Remote(server, "Diary.html"), std::string("page"));
        QCOMPARE(server.Files(), std::vector<std::string>{"Diary.html"});
        std::string temporary;
        QStringList order;
        for (const std::string& command : server.Commands()) {
            // rfind at position 0 tests for a prefix, and substr(5) drops the command word and its
            // space.
            if (command.rfind("STOR ", 0) == 0) {
                temporary = command.substr(5);
                order << "STOR";
            } else if (command.rfind("RNFR ", 0) == 0) {
                // The rename must start from the very name STOR wrote.
                QCOMPARE(command.substr(5), temporary);
                order << "RNFR";
            } else if (command == "RNTO Diary.html") {
                order << "RNTO";
            }
        }
        QVERIFY(!temporary.empty() && temporary != "Diary.html");
        // STOR, RNFR and RNTO, in that order, each exactly once for the one file.
        QCOMPARE(order, (QStringList{"STOR", "RNFR", "RNTO"}));
    }

    // The server ends the session in the middle of the second file: it is sent once more on a
    // new connection, and the upload goes on.
    void droppedConnectionIsRetriedOnce() {
        FtpServer::Options options;
        options.dropAfter = 64 * 1024;
        FtpServer server(options);
        Aim(server);
        const std::string a = Local("a.html", "a");
        const std::string b = Local("b.html", BigFile());
        auto form = Window({a, b}, {});
        Exec(*form);
        const QStringList log = Log(*form);
        QVERIFY2(form->Succeeded, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(0, 6),
                 (QStringList{kConnecting, kConnected, Sending(a), kSent, kChecked, Sending(b)}));
        // The retry line carries the dropped connection's reason after the colon, so only its
        // start is fixed.
        QVERIFY(log[6].startsWith(U("新しい接続でもう一度送ります: ")));
        QCOMPARE(log.mid(7), (QStringList{kSent, kChecked, kPublishing, kPublished}));
        QCOMPARE(Remote(server, "b.html"), BigFile());
        // Counts USER commands. Without extra connections: the first login plus the retry's, 2.
        // With them, one more for the second connection, 3.
        int logins = 0;
        for (const std::string& command : server.Commands()) {
            logins += command.rfind("USER ", 0) == 0 ? 1 : 0;
        }
        // One more login for the retry, and one for the second connection of two files.
        QCOMPARE(logins, form->Connections > 1 ? 3 : 2);
    }

    // What arrived is not what was sent: the file fails with the server's size as its reason,
    // and nothing is left under the final or the temporary name.
    void sizeThatDisagreesFails() {
        FtpServer::Options options;
        // The server reports a size other than what arrived, so the size check fails the file.
        options.wrongSize = true;
        FtpServer server(options);
        Aim(server);
        const std::string page = Local("Diary.html", "page");
        auto form = Window({page});
        Exec(*form);
        const QStringList log = Log(*form);
        QCOMPARE(log.mid(0, 4), (QStringList{kConnecting, kConnected, Sending(page), kFailed}));
        // log[4] is the reason, which must not be empty.
        QVERIFY(!log[4].isEmpty());
        QCOMPARE(Outcome(log), (QStringList{kSiteUnchanged, kTemporariesRemoved}));
        // Exec's closer has clicked 閉じる, so by now the window is hidden.
        QVERIFY(form->isHidden());
        QCOMPARE(server.Files(), std::vector<std::string>{});
    }

    // A failure keeps the window open with its reason until the user closes it.
    void failureKeepsTheWindowOpenUntilClosed() {
        FtpServer server;
        Aim(server, "writer", "wrong");
        auto form = Window({Local("Diary.html", "page")});
        form->show();
        QTRY_COMPARE(form->Button1->text(), U("閉じる"));
        QCOMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kFailed}));
        // The wait gives any automatic close time to happen; the window must still be up
        // afterwards.
        QTest::qWait(300);
        QVERIFY(form->isVisible());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
    }

    // A window manager's close box used while the upload runs leaves the window open, so the
    // failure that comes later is seen; once it is shown, the close box closes the window.
    void closeBoxWaitsForTheResult() {
        FtpServer server(Throttled());
        Aim(server);
        const std::string big = Local("big.html", BigFile());
        const std::string missing = (local->Path() / "missing.html").string();
        auto form = Window({big, missing});
        connect(form->Memo, &QPlainTextEdit::textChanged, form.get(), [&] {
            if (form->Memo->toPlainText().endsWith(Sending(big))) {
                // close() is sent 300 ms into the big file, while the upload is still running.
                QTimer::singleShot(300, form.get(), &QWidget::close);
            }
        });
        form->show();
        // The 30-second limit covers the throttled big file and the failure on missing.html that
        // follows it.
        QTRY_COMPARE_WITH_TIMEOUT(form->Button1->text(), U("閉じる"), 30000);
        QVERIFY(form->isVisible());
        QCOMPARE(WithoutReason(Log(*form)).last(), kFailed);
        // With the failure now shown, close() is accepted and returns true.
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
    }

    // The bar covers every byte of every file and reaches its end once, at the end.
    void progressReachesFullExactlyOnce() {
        FtpServer server(Throttled());
        Aim(server);
        const std::string a = Local("a.html", BigFile());
        const std::string page = Local("Diary.html", "page");
        auto form = Window({a, page});
        int full = 0;
        bool midway = false;
        connect(form->ProgressBar, &QProgressBar::valueChanged, form.get(), [&](int value) {
            // Counts every time the bar is set to its maximum; a count above 1 would mean it was
            // full before the last file.
            full += value == form->ProgressBar->maximum() ? 1 : 0;
            midway = midway || (value > 0 && value < form->ProgressBar->maximum());
        });
        Exec(*form);
        QVERIFY(form->Succeeded);
        QCOMPARE(full, 1);
        QVERIFY(midway);
        QCOMPARE(form->ProgressBar->value(), form->ProgressBar->maximum());
        // The label ends on the last file sent, the page.
        QVERIFY(form->ProgressLabel->text().startsWith("Diary.html"));
    }

    void trustQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes: stored, upload goes on") << true;
        QTest::newRow("no: failed, nothing sent after the handshake") << false;
    }
    void trustQuestion() {
        QFETCH(bool, answer);
        SumirelTest::FakeDialogs dialogs;
        // One answer is queued for the single question the certificate raises.
        dialogs.answers = {answer};
        const std::string certificate = SumirelTest::Certificates().selfSigned;
        const std::string fingerprint = SumirelTest::TestCertificates::Fingerprint(certificate);
        FtpServer::Options options;
        options.tlsCertificate = certificate;
        FtpServer server(options);
        Aim(server);
        // TLS is on and no fingerprint is stored, so the self-signed certificate leads to a
        // question.
        ftp->Options.Tls = true;
        Sumirel::IniFile ini(local->File("sumirel.ini"));
        ini.WriteString("FTP", "HostName", "127.0.0.1");
        // Storing the fingerprint takes the diary's lock, beside the diary: not in the
        // folder the tests run in.
        ini.WriteString("Files", "DiaryFileName", local->File("Diary.txt"));
        const std::string page = Local("Diary.html", "page");
        auto form = Window({page});
        form->IniFileName = ini.FileName();
        Exec(*form);
        QCOMPARE(dialogs.shown.size(), 1);
        // The recorded dialog text starts with its kind and title: ask for a question, error for a
        // warning box.
        QVERIFY(dialogs.shown[0].startsWith(U("ask[警告]:")));
        QVERIFY(dialogs.shown[0].contains(QString::fromStdString(fingerprint)));
        QVERIFY(dialogs.shown[0].contains(U("発行者")));
        const std::string stored = ini.ReadString("FTP", "Fingerprint", "");
        if (answer) {
            QVERIFY(form->Succeeded);
            QCOMPARE(stored, fingerprint);
            QCOMPARE(form->TrustedFingerprint, fingerprint);
            QCOMPARE(Remote(server, "Diary.html"), std::string("page"));
        } else {
            // After a refusal, the TLS note is the last step before 失敗, and the reason names the
            // fingerprint.
            QCOMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kTlsNote, kFailed}));
            QVERIFY(Reason(Log(*form)).contains(QString::fromStdString(fingerprint)));
            QCOMPARE(stored, std::string());
            for (const std::string& command : server.Commands()) {
                // Neither USER nor PASS was sent, so no credentials crossed the refused
                // connection.
                QVERIFY2(command.rfind("USER", 0) != 0 && command.rfind("PASS", 0) != 0,
                         command.c_str());
            }
        }
    }

    // A certificate other than the trusted one is refused with a warning and never replaces
    // the stored fingerprint.
    void changedCertificateIsRefusedWithAWarning() {
        SumirelTest::FakeDialogs dialogs;
        const std::string trusted =
            SumirelTest::TestCertificates::Fingerprint(SumirelTest::Certificates().selfSigned);
        FtpServer::Options options;
        options.tlsCertificate = SumirelTest::Certificates().otherSelfSigned;
        FtpServer server(options);
        Aim(server);
        ftp->Options.Tls = true;
        // The stored fingerprint belongs to the first certificate, while the server presents the
        // other one.
        ftp->Options.Fingerprint = trusted;
        Sumirel::IniFile ini(local->File("sumirel.ini"));
        ini.WriteString("FTP", "Fingerprint", trusted);
        auto form = Window({Local("Diary.html", "page")});
        form->IniFileName = ini.FileName();
        Exec(*form);
        QCOMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kTlsNote, kFailed}));
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.shown[0].startsWith(U("error[警告]:")));
        // The pin is unchanged after the refusal.
        QCOMPARE(ini.ReadString("FTP", "Fingerprint", ""), trusted);
    }

    // The same window, log and checks over SFTP: a password login to the paramiko server, a
    // key login to sshd with DefaultDir relative to the login folder.
    void sftpUploadThroughTheWindow_data() {
        QTest::addColumn<bool>("key");
        QTest::newRow("password, paramiko") << false;
        QTest::newRow("key, sshd") << true;
    }
    void sftpUploadThroughTheWindow() {
        QFETCH(bool, key);
        SumirelTest::TempDir home;
        Sumirel::SftpClient sftp;
        std::unique_ptr<SshTest::ParamikoSftpServer> paramiko;
        std::unique_ptr<SshTest::OpenSshServer> sshd;
        std::filesystem::path root;
        sftp.Options.Host = "127.0.0.1";
        sftp.Options.SshFolder = home.Path().string();
        if (key) {
            const SshTest::KeyPair clientKey = SshTest::MakeKey(home.File("id_ed25519"));
            SshTest::OpenSshServer::Options options;
            options.authorizedKeys = clientKey.publicLine + "\n";
            sshd = std::make_unique<SshTest::OpenSshServer>(options);
            sftp.Options.Port = sshd->Port();
            sftp.Options.UserID = SshTest::CurrentUser();
            sftp.Options.Fingerprint = sshd->HostKey().fingerprint;
            root = sshd->Root();
        } else {
            paramiko = std::make_unique<SshTest::ParamikoSftpServer>(
                SshTest::ParamikoSftpServer::Options{});
            sftp.Options.Port = paramiko->Port();
            sftp.Options.UserID = SshTest::ParamikoSftpServer::kUser;
            sftp.Options.Password = SshTest::ParamikoSftpServer::kPassword;
            sftp.Options.Fingerprint = paramiko->HostKey().fingerprint;
            root = paramiko->Root();
        }
        std::filesystem::create_directory(root / "site");
        const std::string page = Local("Diary.html", "page");
        auto form = Window({page}, "site");
        form->FtpClient_ = &sftp;
        Exec(*form);
        QStringList log = Log(*form);
        // The client's note of how it logged in, on a line of its own.
        QVERIFY(log.size() > 1 && log[1].contains(key ? U("鍵") : U("パスワード")));
        // The login note's wording differs between key and password logins, so it is checked and
        // then removed before the exact comparison.
        log.removeAt(1);
        QCOMPARE(log,
                 (QStringList{kConnecting, kConnected, U("siteへ変更"), U("ディレクトリ変更完了"),
                              Sending(page), kSent, kChecked, kPublishing, kPublished}));
        QCOMPARE(ReadBytes((root / "site" / "Diary.html").string()), std::string("page"));
    }

    // A host key that is neither in known_hosts nor pinned gets the same question as a
    // certificate, before any login; a key other than the pinned one gets the warning box.
    void sftpHostKeyTrustThroughTheWindow_data() {
        QTest::addColumn<bool>("pinOther");
        QTest::addColumn<bool>("answer");
        QTest::newRow("unknown, yes: stored, upload goes on") << false << true;
        QTest::newRow("unknown, no: failed, no login tried") << false << false;
        QTest::newRow("changed: refused with a warning, pin kept") << true << true;
    }
    void sftpHostKeyTrustThroughTheWindow() {
        QFETCH(bool, pinOther);
        QFETCH(bool, answer);
        SumirelTest::FakeDialogs dialogs;
        dialogs.answers = {answer};
        SumirelTest::TempDir home;
        SshTest::ParamikoSftpServer server(SshTest::ParamikoSftpServer::Options{});
        const std::string fingerprint = server.HostKey().fingerprint;
        // A pin the server's key is expected not to match.
        const std::string other = "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        Sumirel::SftpClient sftp;
        sftp.Options.Host = "127.0.0.1";
        sftp.Options.Port = server.Port();
        sftp.Options.UserID = SshTest::ParamikoSftpServer::kUser;
        sftp.Options.Password = SshTest::ParamikoSftpServer::kPassword;
        sftp.Options.SshFolder = home.Path().string();
        sftp.Options.Fingerprint = pinOther ? other : "";
        Sumirel::IniFile ini(local->File("sumirel.ini"));
        // The ini file holds the same pin, so the test can see whether it gets replaced.
        ini.WriteString("FTP", "Fingerprint", sftp.Options.Fingerprint);
        auto form = Window({Local("Diary.html", "page")});
        form->FtpClient_ = &sftp;
        form->IniFileName = ini.FileName();
        Exec(*form);
        QCOMPARE(dialogs.shown.size(), 1);
        // An unknown key is asked about; a key that differs from the pin only gets the warning
        // box.
        QVERIFY(dialogs.shown[0].startsWith(pinOther ? U("error[警告]:") : U("ask[警告]:")));
        QVERIFY(dialogs.shown[0].contains(QString::fromStdString(fingerprint)));
        const std::string stored = ini.ReadString("FTP", "Fingerprint", "");
        if (!pinOther && answer) {
            QVERIFY(dialogs.shown[0].contains(U("ssh-ed25519")));
            QVERIFY(form->Succeeded);
            QCOMPARE(stored, fingerprint);
            QCOMPARE(ReadBytes((server.Root() / "Diary.html").string()), std::string("page"));
        } else {
            QCOMPARE(WithoutReason(Log(*form)), (QStringList{kConnecting, kFailed}));
            QVERIFY(Reason(Log(*form)).contains(QString::fromStdString(fingerprint)));
            QCOMPARE(stored, pinOther ? other : std::string());
            // No login was tried. The server may still note that the key exchange the client
            // broke off ended ("connection ended: ... Negotiation failed"), depending on when
            // the hang-up reaches it.
            const std::string serverLog = server.Log();
            // No line marking an authentication attempt may appear in the server's log.
            QVERIFY2(serverLog.find("auth ") == std::string::npos, serverLog.c_str());
        }
    }

    void everyLogLineIsShiftJis() {
        // Every message the upload can log must survive conversion to Shift JIS, so the list of
        // those that do not must be empty.
        QCOMPARE(SumirelTest::MessagesNotConverted(Sumirel::UploadMessages::All()),
                 std::vector<std::string>{});
    }

    void menuCommandUploadsTargetsThenPage() {
        SumirelTest::FakeDialogs dialogs;
        FtpServer server;
        SumirelTest::TempDir dir;
        const std::string target = dir.Write("index.html", "target");
        const std::string page = dir.Write("Diary.html", "page");
        Sumirel::IniFile ini(dir.File("sumirel.ini"));
        ini.WriteString("Files", "HtmlFileName", page);
        ini.WriteString("Settings", "OtherFiles", target + "<");
        // The ID and password are stored scrambled, in the form LoadSettings reads back.
        ini.WriteString("FTP", "ID", Sumirel::ScrambleText("writer"));
        ini.WriteString("FTP", "Pass", Sumirel::ScrambleText("secret"));
        ini.WriteInteger("FTP", "Port", server.Port());
        Sumirel::TSumirelForm form(
            [](QWidget* parent) { return Sumirel::CreatePreviewView(parent); },
            std::make_unique<SumirelTest::FakeDialUp>());

        // Without a host the command ends at once, with the client set all the same.
        form.LoadSettings(ini.FileName());
        // With no HostName yet, the command must stop before uploading but still set the client's
        // port.
        form.FTPP1Click();
        QCOMPARE(form.FTP->Port, server.Port());
        QCOMPARE(Remote(server, "Diary.html"), std::string("<missing>"));

        ini.WriteString("FTP", "HostName", "127.0.0.1");
        form.LoadSettings(ini.FileName());
        form.FTPP1Click();
        QCOMPARE(Remote(server, "index.html"), std::string("target"));
        QCOMPARE(Remote(server, "Diary.html"), std::string("page"));
        QCOMPARE(form.FtpPort(), server.Port());
        QVERIFY(dialogs.shown.isEmpty());
        // Two files were sent: the target and the page.
        QVERIFY2(form.StatusText().startsWith(U("2 ファイルを転送しました (")),
                 qPrintable(form.StatusText()));

        // A failed upload is reported there too, once its window is closed.
        ini.WriteString("FTP", "Pass", Sumirel::ScrambleText("wrong"));
        form.LoadSettings(ini.FileName());
        QTimer closer;
        closer.setInterval(50);
        // The upload window is modal inside FTPP1Click, so it is found through activeModalWidget
        // and closed once it shows 閉じる.
        QObject::connect(&closer, &QTimer::timeout, [] {
            auto* window = qobject_cast<TUpdateForm*>(QApplication::activeModalWidget());
            if (window != nullptr && window->Button1->text() == U("閉じる")) {
                window->Button1->click();
            }
        });
        closer.start();
        form.FTPP1Click();
        QVERIFY2(
            form.StatusText().startsWith(U("転送に失敗しました。サイトは変更されていません (")),
            qPrintable(form.StatusText()));
    }
};

int main(int argc, char** argv) {
    // The application is created before qExec, since every test builds widgets.
    Sumirel::SumirelApplication app(argc, argv);
    UploadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UploadTest.moc"
