#include "platform/qt/NmcliDialUp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Errors.h"
#include "platform/qt/ShiftJisCodec.h"

namespace Sumirel {
namespace {

// Listing the profiles blocks the window, so it gets a bound; so do the waits for a child
// to start and for a killed one to be gone.
constexpr int kListWaitMs = 5000;
constexpr int kStartWaitMs = 5000;
constexpr int kKillWaitMs = 2000;
// nmcli waits this long for NetworkManager to confirm a hang-up (NetworkManager carries it
// through either way); we wait a little longer before we give up on nmcli.
const QString kHangUpWaitSeconds = QStringLiteral("5");
constexpr int kHangUpWaitMs = 6000;

// A passwd-file holds one "setting.property:value" per line, the value running to the end
// of the line. nmcli answers from it only what NetworkManager asks for while activating,
// and NetworkManager asks only for what the profile does not hold itself. So the password
// goes under every setting a dialled profile can carry (DSL, mobile broadband, 802.1X,
// VPN), and the profile's type picks the one that is used. nmcli asks for a user name only
// on DSL and 802.1X profiles; the others use the user name stored in the profile.
const char* const kUserNameKeys[] = {"pppoe.username", "802-1x.identity"};
const char* const kPasswordKeys[] = {"pppoe.password", "gsm.password", "cdma.password",
                                     "802-1x.password", "vpn.secrets.password"};

QString FindNmcli() {
    return QStandardPaths::findExecutable(QStringLiteral("nmcli"));
}

// nmcli must never wait for an answer on a terminal, and what it prints is not read.
void DetachFromTerminal(QProcess& process, bool readOutput) {
    process.setStandardInputFile(QProcess::nullDevice());
    if (!readOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    process.setStandardErrorFile(QProcess::nullDevice());
}

// Terse output puts a backslash before every ':' and '\' inside a value.
QByteArray UnescapeTerse(QByteArrayView line) {
    QByteArray value;
    value.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        value += line[i];
    }
    return value;
}

bool FitsOnOneLine(const QString& value) {
    return !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')) &&
           !value.contains(QChar(u'\0'));
}

// The credentials as a passwd-file's text, empty when none are given.
QByteArray SecretsText(const QString& userName, const QString& password) {
    // nmcli splits the file at line breaks: the rest of a value after one would be read as
    // a line of its own, so such a value cannot be handed over as typed.
    if (!FitsOnOneLine(userName) || !FitsOnOneLine(password)) {
        throw DialUpError("the dial-up user name or password contains a line break or a NUL");
    }
    QByteArray text;
    if (!userName.isEmpty()) {
        for (const char* key : kUserNameKeys) {
            text += key + QByteArray(":") + userName.toUtf8() + '\n';
        }
    }
    if (!password.isEmpty()) {
        for (const char* key : kPasswordKeys) {
            text += key + QByteArray(":") + password.toUtf8() + '\n';
        }
    }
    return text;
}

// The credentials in a pipe, whose reading end nmcli gets as /dev/fd/N: they live in the
// kernel's pipe buffer only, never in a file, and vanish with the last process holding the
// pipe, however it ends. Returns the reading end (close-on-exec; the child clears that), -1
// when there is nothing to hand over.
int SecretsPipe(const QByteArray& text) {
    if (text.isEmpty()) {
        return -1;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw DialUpError(std::string("cannot make a pipe for the dial-up credentials: ") +
                          std::strerror(errno));
    }
    // The whole text goes in before nmcli starts, so nmcli reads it to its end at once; a
    // pipe holds far more than any user name and password.
    const ssize_t written = ::write(ends[1], text.constData(), static_cast<size_t>(text.size()));
    const int error = errno;
    ::close(ends[1]);
    if (written != text.size()) {
        ::close(ends[0]);
        throw DialUpError(std::string("cannot hand over the dial-up credentials: ") +
                          (written < 0 ? std::strerror(error) : "too long"));
    }
    // nmcli reads the file through a fresh open of /dev/fd/N, which must block as a file does.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) & ~O_NONBLOCK);
    return ends[0];
}

// Hanging up when the program is ended by a signal. Everything the handler needs is made
// beforehand; the handler itself only calls async-signal-safe functions: it stops the dial,
// starts `nmcli connection down` (which outlives us), and lets the signal have its default
// effect. Signals that someone else handles or ignores are left to them (sumirel-cli hangs
// up on SIGINT and SIGTERM from its event loop).
struct SignalHangUp {
    volatile sig_atomic_t armed = 0;
    volatile pid_t dial = 0;
    std::vector<char> program;
    std::vector<std::vector<char>> arguments;
    std::vector<char*> argv;
    const void* owner = nullptr;
};

SignalHangUp g_signalHangUp;

constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,  SIGILL,  SIGTRAP,   SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,  SIGSEGV, SIGUSR2,   SIGPIPE,
                                  SIGALRM, SIGTERM, SIGXCPU,  SIGXFSZ, SIGVTALRM, SIGPROF,
                                  SIGSYS,  SIGPWR,  SIGSTKFLT};

void HangUpOnSignal(int signal) {
    const int saved = errno;
    if (g_signalHangUp.armed != 0) {
        g_signalHangUp.armed = 0;
        if (g_signalHangUp.dial > 0) {
            ::kill(g_signalHangUp.dial, SIGKILL);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execv(g_signalHangUp.program.data(), g_signalHangUp.argv.data());
            ::_exit(127);
        }
    }
    // SA_RESETHAND gave the signal its default effect back; it takes effect when this returns.
    ::raise(signal);
    errno = saved;
}

void InstallSignalHangUp() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = HangUpOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

std::vector<char> Bytes(const QString& text) {
    const QByteArray encoded = QFile::encodeName(text);
    std::vector<char> bytes(encoded.begin(), encoded.end());
    bytes.push_back('\0');
    return bytes;
}

void ArmSignalHangUp(const void* owner, const QString& program, const QStringList& arguments,
                     pid_t dial) {
    InstallSignalHangUp();
    SignalHangUp& plan = g_signalHangUp;
    plan.armed = 0;
    plan.owner = owner;
    plan.dial = dial;
    plan.program = Bytes(program);
    plan.arguments.clear();
    plan.arguments.push_back(Bytes(program));
    for (const QString& argument : arguments) {
        plan.arguments.push_back(Bytes(argument));
    }
    plan.argv.clear();
    for (std::vector<char>& argument : plan.arguments) {
        plan.argv.push_back(argument.data());
    }
    plan.argv.push_back(nullptr);
    plan.armed = 1;
}

void SetSignalDial(const void* owner, pid_t dial) {
    if (g_signalHangUp.owner == owner) {
        g_signalHangUp.dial = dial;
    }
}

void DisarmSignalHangUp(const void* owner) {
    if (g_signalHangUp.owner == owner) {
        g_signalHangUp.armed = 0;
        g_signalHangUp.dial = 0;
        g_signalHangUp.owner = nullptr;
    }
}

QStringList HangUpArguments(const QString& name) {
    return {QStringLiteral("--wait"), kHangUpWaitSeconds,   QStringLiteral("connection"),
            QStringLiteral("down"),   QStringLiteral("id"), name};
}

}  // namespace

NmcliDialUp::NmcliDialUp(QObject* parent) : DialUp(parent) {}

NmcliDialUp::~NmcliDialUp() {
    if (dial_ != nullptr) {
        DisConnect();
    }
    FinishHangUp();
    DisarmSignalHangUp(this);
}

std::vector<std::string> NmcliDialUp::Entries() {
    const QString program = FindNmcli();
    if (program.isEmpty()) {
        return {};
    }
    QProcess process;
    DetachFromTerminal(process, true);
    process.start(program, {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME"),
                            QStringLiteral("connection"), QStringLiteral("show")});
    if (!process.waitForFinished(kListWaitMs)) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        return {};
    }
    // NetworkManager not running, say: no entries to offer.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return {};
    }
    std::vector<std::string> names;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            names.push_back(ToShiftJis(QString::fromUtf8(UnescapeTerse(line))));
        }
    }
    return names;
}

void NmcliDialUp::Connect() {
    const QString program = FindNmcli();
    if (program.isEmpty()) {
        throw DialUpError("nmcli was not found: dialling needs NetworkManager");
    }
    const QString name = FromShiftJis(EntryName);
    if (name.isEmpty()) {
        throw DialUpError("no dial-up entry is chosen");
    }
    const QByteArray secretsText = SecretsText(FromShiftJis(UserName), FromShiftJis(Password));

    // One dial at a time: one still under way is hung up, as it could otherwise still come
    // up unowned. A hang-up still under way ends first, or it could take the new connection
    // down.
    if (dial_ != nullptr) {
        DisConnect();
    }
    FinishHangUp();

    const int secrets = SecretsPipe(secretsText);
    QStringList arguments{QStringLiteral("connection"), QStringLiteral("up"), QStringLiteral("id"),
                          name};
    if (secrets >= 0) {
        arguments << QStringLiteral("passwd-file")
                  << QStringLiteral("/dev/fd/") + QString::number(secrets);
    }
    auto* process = new QProcess(this);
    DetachFromTerminal(*process, false);
    process->setChildProcessModifier([secrets] {
        // In the child, between fork and exec: the pipe is inherited by nmcli alone, and
        // nmcli does not outlive us waiting, even when we are killed without a chance to
        // clean up.
        if (secrets >= 0) {
            ::fcntl(secrets, F_SETFD, 0);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                if (process != dial_) {
                    return;
                }
                // Settle everything before the notification: its receiver may hang up
                // from inside it.
                dial_ = nullptr;
                SetSignalDial(this, 0);
                process->deleteLater();
                if (status == QProcess::NormalExit && exitCode == 0) {
                    emit Connected();
                }
            });
    dial_ = process;
    // Armed before the start: a signal that comes while nmcli starts still hangs up.
    ArmSignalHangUp(this, program, HangUpArguments(name), 0);
    process->start(program, arguments);
    const bool started = process->waitForStarted(kStartWaitMs);
    if (secrets >= 0) {
        ::close(secrets);  // nmcli holds the pipe now; with it the credentials go
    }
    if (!started) {
        const std::string reason = ToShiftJis(process->errorString());
        StopDial();
        DisarmSignalHangUp(this);
        throw DialUpError("nmcli could not be started: " + reason);
    }
    SetSignalDial(this, static_cast<pid_t>(process->processId()));
    started_ = true;
    dialledProgram_ = program;
    dialledName_ = name;
}

void NmcliDialUp::DisConnect() {
    if (!started_) {
        return;
    }
    started_ = false;
    DisarmSignalHangUp(this);
    // Killing nmcli only stops it waiting; NetworkManager goes on activating the profile
    // until it is told to take it down.
    StopDial();
    StartHangUp();
}

void NmcliDialUp::StopDial() {
    if (dial_ != nullptr) {
        QProcess* process = dial_;
        dial_ = nullptr;
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
        }
        delete process;
    }
}

// The hang-up runs while the window goes on; it is waited for only by the next dial and
// by the destructor.
void NmcliDialUp::StartHangUp() {
    FinishHangUp();
    auto* process = new QProcess(this);
    DetachFromTerminal(*process, false);
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == hangUp_) {
            hangUp_ = nullptr;
        }
        process->deleteLater();
    });
    hangUp_ = process;
    // A hang-up that cannot start has no one to report to: the upload goes on regardless.
    process->start(dialledProgram_, HangUpArguments(dialledName_));
}

void NmcliDialUp::FinishHangUp() {
    if (hangUp_ == nullptr) {
        return;
    }
    QProcess* process = hangUp_;
    hangUp_ = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(kHangUpWaitMs)) {
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
    delete process;
}

std::unique_ptr<DialUp> CreateSystemDialUp(QObject* parent) {
    return std::make_unique<NmcliDialUp>(parent);
}

}  // namespace Sumirel

// DialUp.h has no source file of its own; its meta-object code is compiled here.
#include "moc_DialUp.cpp"
