// Passwords in a real keyring (gnome-keyring on the program's own session bus): the
// connection dialog, sumirel-cli's password command and the upload that logs in with what
// was stored, the file fallback without a session bus, and the password file of cron jobs.

#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/IniFile.h"
#include "platform/widgets/SumirelApplication.h"
#include "publish/window/UpdateUnit.h"
#include "secrets/KeyringSession.h"
#include "secrets/SecretStore.h"
#include "secrets/StoredPasswords.h"
#include "settings/Scramble.h"
#include "settings/SettingsFile.h"
#include "settings/dialogs/FTPUnit.h"
#include "settings_dialogs/DialogFixture.h"
#include "support/FtpServer.h"
#include "transfer/sftp/SftpClient.h"
#include "transfer/sftp/SshServers.h"

using Sumirel::ScrambleText;
using Sumirel::TFTPSettingForm;
using SumirelTest::ReadBytes;
using SumirelTest::U;

namespace {

// Outcome of one command-line run. Status stays -1 when the process crashed or was killed after a
// timeout, so such a run never matches an expected exit code.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Runs sumirel-cli with `args` and `input` on standard input; `environment` replaces the
// test's own when given.
Run Cli(const QStringList& args, const QByteArray& input = {},
        const std::optional<QProcessEnvironment>& environment = std::nullopt) {
    QProcess cli;
    if (environment) {
        cli.setProcessEnvironment(*environment);
    }
    cli.start(QStringLiteral(SUMIREL_CLI), args);
    // Closing the write channel gives the program end of file, so an empty `input` reads as no
    // input at all.
    cli.write(input);
    cli.closeWriteChannel();
    // The wait is bounded at one minute. A hung program is killed, and the NormalExit check below
    // then reports it as -1.
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished();
    }
    return {cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1,
            QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// The test's environment without any way to a session bus, as under cron.
QProcessEnvironment WithoutSessionBus(const QString& emptyFolder) {
    // This starts from the current environment, which already carries the HOME and XDG folders
    // that KeyringSession set, so only the bus is taken away.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // An empty runtime folder leaves no bus socket to be found there, not just no address
    // variable.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyFolder);
    return environment;
}

// The same for this process, for as long as the object lives; the keyring store is made
// afresh on both ends, since a store remembers that it could not be reached.
class NoSessionBus {
public:
    // The old values are kept so the destructor can put them back.
    explicit NoSessionBus(const std::string& emptyFolder)
        : bus_(std::getenv("DBUS_SESSION_BUS_ADDRESS")), runtime_(std::getenv("XDG_RUNTIME_DIR")) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", emptyFolder.c_str(), 1);
        // The store is recreated after the variables change so that it looks for a bus under the
        // new environment.
        Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
    }
    ~NoSessionBus() {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        // The store is recreated again after restoring, so later code gets a store that reaches
        // the keyring rather than one that remembers a failure.
        Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
    }
    NoSessionBus(const NoSessionBus&) = delete;
    NoSessionBus& operator=(const NoSessionBus&) = delete;

private:
    std::string bus_;
    std::string runtime_;
};

// Set by main to its session before any test runs; tests use it to pause and resume the daemon.
SumirelTest::KeyringSession* keyring = nullptr;

}  // namespace

class KeyringTest : public QObject, private SumirelTest::DialogFixture {
    Q_OBJECT

private:
    // A new server is made for each test, so its Commands hold only that test's logins.
    std::unique_ptr<SumirelTest::FtpServer> server;

    // Settings for the test server's user "writer" (password "secret") and one page to send;
    // `extra` is added to the FTP section.
    void WriteSettings(const std::string& extra) {
        // The settings file uses CRLF line ends and a scrambled user ID. Any password in `extra`
        // must already be scrambled by the caller.
        const std::string page = dir->Write("Diary.html", "<html></html>");
        dir->Write("sumirel.ini",
                   "[Files]\r\nHtmlFileName=" + page +
                       "\r\n[FTP]\r\nHostName=127.0.0.1\r\nPort=" + std::to_string(server->Port()) +
                       "\r\nID=" + ScrambleText("writer") + "\r\n" + extra);
    }
    // The FTP section's Pass value as the settings reader returns it; empty when no password is
    // kept in the file.
    std::string FilePass() const { return Sumirel::SettingsReader(ini).Text("FTP", "Pass"); }
    Sumirel::SecretAccount Account() const {
        // The settings are reloaded from the file on each call, so the account follows any change
        // the dialog wrote.
        return Sumirel::ServerAccount(Sumirel::LoadSettings(ini).Ftp);
    }
    // nullopt when the keyring has no entry for the account.
    std::optional<std::string> Kept() const { return Sumirel::Secrets()->Read(Account()); }
    Run Upload(const QStringList& more = {}) {
        return Cli(QStringList{QStringLiteral("--ini"), QString::fromStdString(ini),
                               QStringLiteral("upload")} +
                   more);
    }
    // Whether the server saw a login with this password.
    bool LoggedInWith(const std::string& password) const {
        // Looks for the exact PASS line anywhere among the commands this test's server recorded.
        for (const std::string& command : server->Commands()) {
            if (command == "PASS " + password) {
                return true;
            }
        }
        return false;
    }

private slots:
    void init() {
        SetUp();
        server = std::make_unique<SumirelTest::FtpServer>();
    }
    void cleanup() {
        server.reset();
        TearDown();
    }

    void dialogMovesTheFilePasswordToTheKeyringAndTheUploadLogsIn() {
        // Starts with a scrambled password in the file. Accepting the dialog should move it to the
        // keyring and leave the file without it.
        WriteSettings("Pass=" + ScrambleText("secret") + "\r\n");
        {
            TFTPSettingForm form(nullptr, ini);
            Open(form);
            QCOMPARE(form.PassEdit->text(), QString("secret"));
            QCOMPARE(form.PasswordPlaceNote->text().remove('\n'),
                     U("パスワードはデスクトップのキーリングに保存します。"));
            form.Button1->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        QCOMPARE(FilePass(), std::string());
        // The raw bytes are checked as well, so the scrambled form may not remain under any other
        // key.
        QVERIFY(ReadBytes(ini).find(ScrambleText("secret")) == std::string::npos);
        QCOMPARE(Kept(), std::optional<std::string>("secret"));

        const Run upload = Upload();
        QVERIFY2(upload.status == 0, qPrintable(upload.err));
        QVERIFY(LoggedInWith("secret"));
        // Neither output stream may echo the password.
        QVERIFY(!(upload.out + upload.err).contains(QStringLiteral("secret")));

        // Shown again from the keyring; a password typed over it replaces it there.
        TFTPSettingForm form(nullptr, ini);
        Open(form);
        QCOMPARE(form.PassEdit->text(), QString("secret"));
        form.PassEdit->setText(QStringLiteral("Nikki-Pass1"));
        form.Button1->click();
        QCOMPARE(Kept(), std::optional<std::string>("Nikki-Pass1"));
        QCOMPARE(FilePass(), std::string());
    }

    void withoutSessionBusTheFileKeepsItAndTheKeyringCopyStays() {
        // The keyring holds "kept" and the file holds no password. Without a bus, the dialog must
        // neither show nor erase the keyring copy.
        WriteSettings("");
        Sumirel::Secrets()->Write(Account(), "kept");
        SumirelTest::TempDir noBus;
        {
            // The block scope limits the missing bus to the dialog. The Kept check after it relies
            // on the store reaching the keyring again.
            const NoSessionBus cron(noBus.Path().string());
            TFTPSettingForm form(nullptr, ini);
            Open(form);
            QVERIFY(form.PasswordPlaceNote->text().remove('\n').startsWith(
                U("キーリングが使えないため、パスワードは設定ファイルに保存します")));
            // Empty because the keyring copy cannot be read without a bus.
            QCOMPARE(form.PassEdit->text(), QString());
            form.Button1->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        QCOMPARE(Kept(), std::optional<std::string>("kept"));
        {
            const NoSessionBus cron(noBus.Path().string());
            TFTPSettingForm form(nullptr, ini);
            Open(form);
            form.PassEdit->setText(QStringLiteral("typed"));
            form.Button1->click();
        }
        // A typed password goes to the file, while the unreachable keyring entry stays as it was.
        QCOMPARE(FilePass(), std::string("typed"));
        QCOMPARE(Kept(), std::optional<std::string>("kept"));

        // Only the child runs without a bus; this process keeps its own bus. The run still exits 0
        // and writes the file, but it warns on standard error.
        const Run stored = Cli({"--ini", QString::fromStdString(ini), "password"}, "secret\n",
                               WithoutSessionBus(QString::fromStdString(noBus.Path().string())));
        QCOMPARE(stored.status, 0);
        QVERIFY2(stored.out.contains(QString::fromUtf8("設定ファイル")), qPrintable(stored.out));
        QVERIFY2(stored.err.contains(QString::fromUtf8("受け取るキーリングがない")),
                 qPrintable(stored.err));
        QCOMPARE(FilePass(), std::string("secret"));
    }

    void aKeyringThatDoesNotAnswerCountsAsNone() {
        // Stopping the daemon leaves its name on the bus, so the store sees a service that does
        // not reply. The store is recreated after the pause so it does not reuse a connection made
        // while the daemon answered.
        WriteSettings("Pass=" + ScrambleText("secret") + "\r\n");
        keyring->Pause();
        Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
        {
            TFTPSettingForm form(nullptr, ini);
            Open(form);
            QVERIFY(form.PasswordPlaceNote->text().remove('\n').startsWith(
                U("キーリングが使えないため")));
            QCOMPARE(form.PassEdit->text(), QString("secret"));
            form.Button1->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
        }
        QCOMPARE(FilePass(), std::string("secret"));
        // The upload runs while the daemon is still stopped, so the command-line program must also
        // fall back to the file.
        const Run upload = Upload();
        // Resumed and recreated before the checks, because a failing QVERIFY returns early and
        // would otherwise leave later tests with a stopped daemon.
        keyring->Resume();
        Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
        QVERIFY2(upload.status == 0, qPrintable(upload.err));
        QVERIFY(LoggedInWith("secret"));
        QVERIFY(Sumirel::Secrets()->Available());
    }

    void cliPasswordCommandStoresAndForgets() {
        // The dial entry has its own scrambled ID, which gives --dial an account separate from the
        // server's.
        WriteSettings("Pass=" + ScrambleText("old") +
                      "\r\nDialEntryName=Home\r\nDialID=" + ScrambleText("dialer") + "\r\n");
        const QStringList command{"--ini", QString::fromStdString(ini), "password"};
        Run run = Cli(command, "secret\n");
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QString::fromUtf8("デスクトップのキーリングに保存しました")),
                 qPrintable(run.out));
        QCOMPARE(Kept(), std::optional<std::string>("secret"));
        QCOMPARE(FilePass(), std::string());
        run = Upload();
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(LoggedInWith("secret"));

        // --dial reads its password from standard input the same way but stores it under the dial
        // account.
        run = Cli(command + QStringList{"--dial"}, "dial-secret\n");
        QCOMPARE(run.status, 0);
        const Sumirel::SecretAccount dial = Sumirel::DialAccount(Sumirel::LoadSettings(ini).Ftp);
        QCOMPARE(Sumirel::Secrets()->Read(dial), std::optional<std::string>("dial-secret"));

        // --forget removes only the server password; the dial password stays in the keyring.
        run = Cli(command + QStringList{"--forget"});
        QCOMPARE(run.status, 0);
        QCOMPARE(Kept(), std::nullopt);
        QCOMPARE(Sumirel::Secrets()->Read(dial), std::optional<std::string>("dial-secret"));

        // An empty password line is refused with status 2.
        run = Cli(command, "\n");
        QCOMPARE(run.status, 2);
    }

    void passwordFileAndTheSourceOfAFailedLogin_data() {
        // The columns are keyring content, settings-file content, password-file content, file
        // mode, expected exit status, and a fragment expected on standard error. The server
        // accepts only "secret". Empty text means nothing is stored there, and an empty password
        // file means the option is not passed, which leaves mode unused.
        QTest::addColumn<QString>("inKeyring");
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("passwordFile");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // The password file overrides both stored wrong passwords.
        QTest::newRow("password file wins") << "wrong"
                                            << "wrong"
                                            << "secret\n"
                                            << 0600 << 0 << "";
        // Mode 0644 lets group and others read the file, so it is refused with status 2 before any
        // login.
        QTest::newRow("password file others may read")
            << ""
            << ""
            << "secret\n"
            << 0644 << 2 << QString::fromUtf8("持ち主以外も読めます");
        QTest::newRow("password file of two lines")
            << ""
            << ""
            << "a\nb\n"
            << 0600 << 2 << QString::fromUtf8("2 行以上あります");
        // Without a trailing newline the single word is still used, so the login is tried and
        // fails with status 1.
        QTest::newRow("wrong in password file")
            << ""
            << ""
            << "wrong" << 0600 << 1 << QString::fromUtf8("試したパスワードは --password-file");
        // The keyring is preferred over the file: its wrong password is tried even though the file
        // holds the right one.
        QTest::newRow("wrong in keyring")
            << "wrong"
            << "secret"
            << "" << 0 << 1
            << QString::fromUtf8("試したパスワードはデスクトップのキーリングのもの");
        // With no keyring entry, the settings file's password is the one tried.
        QTest::newRow("wrong in settings file")
            << ""
            << "wrong"
            << "" << 0 << 1 << QString::fromUtf8("試したパスワードは設定ファイル");
    }
    void passwordFileAndTheSourceOfAFailedLogin() {
        QFETCH(QString, inKeyring);
        QFETCH(QString, inFile);
        QFETCH(QString, passwordFile);
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QString, said);
        WriteSettings(inFile.isEmpty() ? std::string()
                                       : "Pass=" + ScrambleText(inFile.toStdString()) + "\r\n");
        // This row's account is cleared first, so only inKeyring decides what the keyring holds.
        Sumirel::Secrets()->Remove(Account());
        if (!inKeyring.isEmpty()) {
            Sumirel::Secrets()->Write(Account(), inKeyring.toStdString());
        }
        QStringList more;
        if (!passwordFile.isEmpty()) {
            const std::string file = dir->Write("password", passwordFile.toStdString());
            ::chmod(file.c_str(), static_cast<mode_t>(mode));
            more << "--password-file" << QString::fromStdString(file);
        }
        const Run upload = Upload(more);
        QVERIFY2(upload.status == status, qPrintable(upload.err));
        QVERIFY2(upload.err.contains(said), qPrintable(upload.err));
        // A login with the right password happens exactly when the run is expected to succeed.
        QCOMPARE(LoggedInWith("secret"), status == 0);
        QVERIFY(!(upload.out + upload.err).contains(QStringLiteral("secret")));
    }
};

// The upload window over SFTP with an encrypted default key and no password.
class KeyPassphraseTest : public QObject, private SumirelTest::DialogFixture {
    Q_OBJECT

private:
    // Uploads one page with a fresh window; whether every file was sent.
    bool Upload(SshTest::OpenSshServer& server) {
        // The test folder serves as the SSH folder, so the encrypted key written there is the
        // default key. The fingerprint is pinned to the server's host key.
        Sumirel::SftpClient client;
        client.Options.Host = "127.0.0.1";
        client.Options.Port = server.Port();
        client.Options.UserID = SshTest::CurrentUser();
        client.Options.SshFolder = dir->Path().string();
        client.Options.Fingerprint = server.HostKey().fingerprint;
        Sumirel::TUpdateForm form;
        form.SendFiles = {dir->Write("Diary.html", "<html></html>")};
        form.RemoteDir = server.Root().string();
        form.FtpClient_ = &client;
        // The window waits after sending. Every 50 ms the timer clicks its button once the button
        // shows the compared text, which ends exec.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, &form, [&form] {
            if (form.Button1->text() == U("閉じる")) {
                form.Button1->click();
            }
        });
        closer.start();
        form.exec();
        return form.Succeeded;
    }
    int Asked() const {
        // Counts every password prompt recorded in the test so far, across all uploads, not only
        // the last one.
        return static_cast<int>(dialogs->shown.filter(QStringLiteral("password[")).size());
    }

private slots:
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void askedInAPasswordBoxAndKeptInTheKeyring() {
        const std::string keyPath = dir->File("id_ed25519");
        const SshTest::KeyPair key = SshTest::MakeKey(keyPath, "ed25519", "pass word");
        SshTest::OpenSshServer::Options options;
        options.authorizedKeys = key.publicLine + "\n";
        SshTest::OpenSshServer server(options);
        const Sumirel::SecretAccount account = Sumirel::KeyPassphraseAccount(keyPath);

        // The scripted answer gives the passphrase with the keep flag set, so it is expected to be
        // written under the key path's account.
        dialogs->passwordAnswers = {Sumirel::UserDialogs::PasswordAnswer{"pass word", true}};
        QVERIFY2(Upload(server), qPrintable(dialogs->shown.join('\n')));
        QCOMPARE(Asked(), 1);
        QVERIFY(dialogs->shown.filter(U("キーリングに保存する")).size() == 1);
        QCOMPARE(Sumirel::Secrets()->Read(account), std::optional<std::string>("pass word"));

        // Kept: not asked again. A kept one that no longer fits is asked for.
        QVERIFY(Upload(server));
        // The second upload takes the passphrase from the keyring, so the prompt count stays at 1.
        QCOMPARE(Asked(), 1);
        // A stale value that no longer opens the key forces one more prompt.
        Sumirel::Secrets()->Write(account, "old");
        dialogs->passwordAnswers = {Sumirel::UserDialogs::PasswordAnswer{"pass word", false}};
        QVERIFY(Upload(server));
        QCOMPARE(Asked(), 2);
        QVERIFY(dialogs->shown.filter(U("パスフレーズが違います")).size() == 1);
        // Removed so the entry does not carry over into later tests.
        Sumirel::Secrets()->Remove(account);
    }
};

int main(int argc, char** argv) {
    // The keyring is started once for both test objects. If it cannot start, or the store cannot
    // reach it, the program exits with 1 before any test runs.
    Sumirel::SumirelApplication app(argc, argv);
    // The packages that provide the keyring are installed with the rest; a test that cannot
    // start it fails rather than passing unseen.
    SumirelTest::KeyringSession session;
    keyring = &session;
    const QString failure = session.Start();
    if (!failure.isEmpty()) {
        qCritical("keyring_tests: %s", qPrintable(failure));
        return 1;
    }
    // The store is created only after the daemon owns the name, so it does not begin by
    // remembering that no service was there.
    Sumirel::UseSecretStore(Sumirel::CreateSystemSecretStore());
    if (!Sumirel::Secrets()->Available()) {
        qCritical("keyring_tests: gnome-keyring runs but does not answer");
        return 1;
    }
    KeyringTest test;
    KeyPassphraseTest passphrase;
    // Both suites run even when the first fails, and the exit code is 1 if either one failed.
    const int stored = QTest::qExec(&test, argc, argv);
    return QTest::qExec(&passphrase, argc, argv) != 0 || stored != 0 ? 1 : 0;
}

#include "KeyringTest.moc"
