/*
 * Runs the FTP control connection as blocking steps on top of Qt's asynchronous sockets. Each step
 * sends a command, then calls Wait, which spins a nested QEventLoop until its condition holds.
 * Socket signals wired by WireSocket only record data, errors and certificate errors into link_
 * and then call Wake or Moved. Wait turns those recorded facts, together with the stall and login
 * timers, into ConnectionLost after the loop has returned. Refusals from the server become
 * UploadError through Refuse, and Close resets the whole link.
 */
#include "transfer/ftp/FtpControl.h"

#include <QNetworkProxy>

#include "platform/qt/ShiftJisCodec.h"
#include "transfer/TransferMessages.h"

namespace Sumirel::Ftp {

namespace {

using TransferMessages::Message;

// More unanswered reply text than this is not an FTP server talking.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// Converts a limit for messages, for example 30000 ms becomes 30.0.
double Seconds(std::chrono::milliseconds limit) {
    return static_cast<double>(limit.count()) / 1000.0;
}

}  // namespace

ConnectionLost::ConnectionLost(const QString& message) : ConnectionLost(ToShiftJis(message)) {}

void Throw(Kind kind, const QString& message) {
    throw UploadError(kind, ToShiftJis(message));
}

std::string Explained(const Reply& reply) {
    // The reply's first digit picks the general text, and the codes below override it. For
    // example, 452 falls to the default case with Kind 4, so it gives kFtpRefusedForNow, while 530
    // always gives kFtpLoginRefused.
    const char* text =
        reply.Kind() == 4 ? TransferMessages::kFtpRefusedForNow : TransferMessages::kFtpRefused;
    switch (reply.code) {
        case 530:
            text = TransferMessages::kFtpLoginRefused;
            break;
        case 421:
            text = TransferMessages::kFtpBusy;
            break;
        case 552:
            text = TransferMessages::kFtpNoSpace;
            break;
        case 553:
            text = TransferMessages::kFtpNotAllowed;
            break;
        default:
            break;
    }
    // The server's own words follow as it sent them: their encoding is the server's.
    return ToShiftJis(Message(text).arg(QString())) + reply.text;
}

void Refuse(const Reply& reply) {
    // Only a 4xx reply is Transient; every other reply passed here is Final.
    throw UploadError(reply.Kind() == 4 ? Kind::Transient : Kind::Final, Explained(reply));
}

QString SocketReason(const QAbstractSocket& socket) {
    switch (socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return Message(TransferMessages::kNetRefused);
        case QAbstractSocket::SocketTimeoutError:
            return Message(TransferMessages::kNetTimedOut);
        case QAbstractSocket::HostNotFoundError:
            return Message(TransferMessages::kNetHostNotFound);
        case QAbstractSocket::RemoteHostClosedError:
            return Message(TransferMessages::kNetClosed);
        case QAbstractSocket::NetworkError:
            return Message(TransferMessages::kNetUnreachable);
        default:
            return socket.errorString();
    }
}

void Expect(const Reply& reply, int kind) {
    if (reply.Kind() == kind) {
        return;
    }
    // Refuse always throws, so the line after this is reached only by a mismatched 1xx, 2xx or 3xx
    // reply, which is treated as a dialogue out of step.
    if (reply.Kind() >= 4) {
        Refuse(reply);
    }
    throw ConnectionLost(reply.text);
}

bool NotImplemented(const Reply& reply) {
    return reply.code == 500 || reply.code == 502 || reply.code == 504;
}

// `moved` is copied once so that every lambda below holds its own copy, independent of `hooks`.
// Without a readyRead hook, incoming data does not reset the stall timer.
void WireSocket(QSslSocket* socket, QObject* context, const SocketHooks& hooks) {
    const auto moved = hooks.moved;
    QObject::connect(socket, &QSslSocket::connected, context, moved);
    QObject::connect(socket, &QSslSocket::bytesWritten, context, moved);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, context, moved);
    QObject::connect(socket, &QSslSocket::encrypted, context, [encrypted = hooks.encrypted, moved] {
        if (encrypted) {
            encrypted();
        }
        moved();
    });
    if (hooks.readyRead) {
        QObject::connect(socket, &QSslSocket::readyRead, context,
                         [readyRead = hooks.readyRead, moved] {
                             readyRead();
                             moved();
                         });
    }
    if (hooks.sslErrors) {
        QObject::connect(socket, &QSslSocket::sslErrors, context, hooks.sslErrors);
    }
    if (hooks.failed) {
        QObject::connect(socket, &QSslSocket::errorOccurred, context, hooks.failed);
    }
    if (hooks.disconnected) {
        QObject::connect(socket, &QSslSocket::disconnected, context, hooks.disconnected);
    }
}

// Timer timeouts only set a flag and wake the loop; the exception is thrown later in Wait, outside
// Qt's signal delivery.
Control::Control(QObject* context, const ConnectionOptions& options)
    : context_(context), options_(options) {
    stallTimer_.setSingleShot(true);
    QObject::connect(&stallTimer_, &QTimer::timeout, context_, [this] {
        stalled_ = true;
        Wake();
    });
    loginTimer_.setSingleShot(true);
    QObject::connect(&loginTimer_, &QTimer::timeout, context_, [this] {
        loginExpired_ = true;
        Wake();
    });
}

Control::~Control() {
    Close();
}

void Control::Wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // A condition that already holds returns without entering a loop or touching the stall timer.
    if (done()) {
        return;
    }
    QEventLoop waitLoop;
    loop_ = &waitLoop;
    stalled_ = false;
    stallTimer_.start(limit);
    // Reset runs on every exit, including throws, so Wake never quits a finished loop and a stale
    // stall timeout is not left running.
    struct Reset {
        Control* control;
        ~Reset() {
            control->loop_ = nullptr;
            control->stallTimer_.stop();
        }
    } reset{this};
    const QString ftp = QStringLiteral("FTP");
    do {
        // The checks run in a fixed order: an abort wins over login expiry, which wins over a
        // stall, which wins over a recorded socket error. Only then is a closed socket reported as
        // a generic loss.
        if (abortRequested) {
            throw ConnectionLost(Message(TransferMessages::kDisconnectedMidway).arg(ftp));
        }
        if (loginExpired_) {
            throw ConnectionLost(
                Message(TransferMessages::kFtpLoginTooSlow).arg(Seconds(options_.StallLimit)));
        }
        if (stalled_) {
            throw ConnectionLost(Message(TransferMessages::kStalled).arg(ftp).arg(Seconds(limit)));
        }
        if (!link_.error.isEmpty()) {
            throw ConnectionLost(link_.error);
        }
        // During lookup or connecting the state is not Unconnected, so Connect can wait here.
        if (!link_.socket || link_.socket->state() == QAbstractSocket::UnconnectedState) {
            throw ConnectionLost(Message(TransferMessages::kConnectionLost).arg(ftp));
        }
        // done is tested only after each wake-up, so every Wake or Moved re-evaluates it.
        waitLoop.exec();
    } while (!done());
}

void Control::Wake() {
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

void Control::Moved() {
    // start() without an argument reuses the last limit. An inactive timer is left alone, so data
    // arriving between waits starts no clock.
    if (stallTimer_.isActive()) {
        stallTimer_.start();
    }
    Wake();
}

void Control::StartLoginClock() {
    loginExpired_ = false;
    loginTimer_.start(options_.StallLimit);
}

void Control::StopLoginClock() {
    loginTimer_.stop();
}

int Control::PauseLoginClock() {
    // remainingTime is -1 for an inactive timer and 0 for a due one. ResumeLoginClock turns either
    // into 1 ms, so the login then expires almost at once.
    const int remaining = loginTimer_.remainingTime();
    loginTimer_.stop();
    return remaining;
}

void Control::ResumeLoginClock(int remaining) {
    loginTimer_.start(std::max(remaining, 1));
}

void Control::Connect(const QString& host, quint16 port) {
    host_ = host;
    link_.socket = std::make_unique<QSslSocket>();
    // Data connections also use NoProxy, so both connections reach the same server.
    link_.socket->setProxy(QNetworkProxy::NoProxy);
    QSslSocket* socket = link_.socket.get();
    SocketHooks hooks;
    hooks.moved = [this] { Moved(); };
    hooks.readyRead = [this] { Drain(); };
    // Whether the certificate is trusted is settled after the handshake, where the user can
    // be asked; until then nothing but the handshake goes over the connection.
    hooks.sslErrors = [this, socket](const QList<QSslError>& errors) {
        // Errors are kept for the caller to judge after the handshake.
        link_.certificateErrors += errors;
        socket->ignoreSslErrors();
    };
    hooks.failed = [this, socket] {
        // Draining first keeps bytes that arrived before the failure. The first recorded error is
        // never overwritten.
        Drain();
        if (link_.error.isEmpty()) {
            link_.error = SocketReason(*socket);
        }
        Wake();
    };
    hooks.disconnected = [this] {
        Drain();
        Wake();
    };
    WireSocket(socket, context_, hooks);
    socket->connectToHost(host, port);
    try {
        Wait([this] { return link_.socket->state() == QAbstractSocket::ConnectedState; });
    } catch (const ConnectionLost& lost) {
        // An abort keeps its own message rather than being reported as a failure to connect.
        if (abortRequested) {
            throw;
        }
        // The user needs to know which server and port did not answer.
        throw ConnectionLost(Message(TransferMessages::kFtpCannotConnect)
                                 .arg(host)
                                 .arg(port)
                                 .arg(FromShiftJis(lost.what())));
    }
}

void Control::Drain() {
    QSslSocket* socket = link_.socket.get();
    if (socket->bytesAvailable() > 0) {
        link_.inbox += socket->readAll();
    }
    // Aborting makes the socket emit errorOccurred, but the failed hook keeps this message because
    // link_.error is already set.
    if (link_.inbox.size() > kMaxReplyBytes && link_.error.isEmpty()) {
        link_.error = Message(TransferMessages::kFtpReplyTooLong);
        socket->abort();
    }
}

bool Control::IsConnected() const {
    return link_.socket && link_.socket->state() == QAbstractSocket::ConnectedState;
}

void Control::RequireConnected() const {
    if (!IsConnected()) {
        throw ConnectionLost(
            link_.error.isEmpty()
                ? Message(TransferMessages::kConnectionLost).arg(QStringLiteral("FTP"))
                : link_.error);
    }
}

std::optional<Reply> Control::Take() {
    try {
        // Take yields nothing until TakeReply finds a reply in the inbox.
        return TakeReply(link_.inbox);
    } catch (const BadReply& bad) {
        throw ConnectionLost(
            Message(TransferMessages::kFtpUnreadableReply) +
            QString::fromLatin1(bad.line.data(), static_cast<qsizetype>(bad.line.size())));
    }
}

Reply Control::ReadReply() {
    std::optional<Reply> reply;
    // The reply is captured inside the condition, so one already buffered returns with no loop.
    Wait([&] { return (reply = Take()).has_value(); });
    return *reply;
}

void Control::Send(const std::string& line) {
    const QByteArray bytes = QByteArray::fromStdString(line) + "\r\n";
    // Any count other than the full length, including -1, is treated as a lost connection.
    if (link_.socket->write(bytes) != bytes.size()) {
        throw ConnectionLost(SocketReason(*link_.socket));
    }
}

Reply Control::Command(const std::string& line) {
    Send(line);
    return ReadReply();
}

void Control::Quit(std::chrono::milliseconds limit) {
    try {
        if (IsConnected()) {
            // QUIT is written directly, not through Send, so a failed write throws nothing. Any
            // reply ends the wait.
            link_.socket->write("QUIT\r\n");
            Wait([this] { return Take().has_value(); }, limit);
        }
    } catch (const std::exception&) {
        // The connection is closed all the same.
    }
}

void Control::Close() {
    // Discard disconnects the signals before aborting, so no hook runs against the link being
    // replaced. The stall timer is not stopped here, only by Wait.
    Discard(link_.socket);
    link_ = Link();
    loginTimer_.stop();
    loginExpired_ = false;
}

}  // namespace Sumirel::Ftp
