/*
 * Runs gnome-keyring-daemon as a child process whose home, data, config and runtime folders are
 * redirected into a temporary directory. Start first checks that a session bus exists and that
 * nothing owns the Secret Service name on it yet. It then feeds the unlock password on standard
 * input and polls the bus until the name appears, the process ends, or about ten seconds pass.
 * Pause and Resume send SIGSTOP and SIGCONT to the daemon's process id, so they need Start to have
 * created the process first.
 */
#include "secrets/KeyringSession.h"

#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdlib>
#include <filesystem>

namespace SumirelTest {

namespace {

constexpr char kSecretService[] = "org.freedesktop.secrets";

}  // namespace

KeyringSession::~KeyringSession() {
    if (daemon_) {
        // A stopped daemon holds SIGTERM pending, so it is continued first; otherwise the
        // five-second wait below would simply run out.
        Resume();
        daemon_->terminate();
        if (!daemon_->waitForFinished(5000)) {
            daemon_->kill();
            daemon_->waitForFinished(5000);
        }
    }
}

void KeyringSession::Pause() {
    ::kill(static_cast<pid_t>(daemon_->processId()), SIGSTOP);
}

void KeyringSession::Resume() {
    ::kill(static_cast<pid_t>(daemon_->processId()), SIGCONT);
}

QString KeyringSession::Start() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty address counts as missing, the same as an unset one.
    if (bus == nullptr || *bus == '\0') {
        return QStringLiteral("no session bus: run this program under dbus-run-session");
    }
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretService)) {
        return QStringLiteral("another Secret Service already runs on this session bus");
    }
    const std::filesystem::path home = home_.Path();
    const std::filesystem::path runtime = home / "run";
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_->start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                    QStringLiteral("--components=secrets")});
    if (!daemon_->waitForStarted(10000)) {
        return QStringLiteral("gnome-keyring-daemon did not start: ") + daemon_->errorString();
    }
    // Closing the write channel after the password gives the daemon end of input on standard
    // input.
    daemon_->write("keyring-test-password");
    daemon_->waitForBytesWritten(5000);
    daemon_->closeWriteChannel();
    // 200 rounds of at most 50 ms each bound the wait to about ten seconds.
    for (int i = 0; i < 200; ++i) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretService)) {
            return {};
        }
        if (daemon_->state() == QProcess::NotRunning) {
            return QStringLiteral("gnome-keyring-daemon ended: ") +
                   QString::fromLocal8Bit(daemon_->readAllStandardOutput());
        }
        // Waits a little while the process's pipes are served.
        daemon_->waitForFinished(50);
    }
    return QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
}

}  // namespace SumirelTest
