#pragma once
// The FTP control connection: its socket, sending a command and reading the reply, and the
// waits every step of the client is made of.
//
// The client is written as straight-line code (send a command, wait for its reply, ...).
// Every wait runs a nested QEventLoop until its condition holds; the sockets' signals only
// record what happened and wake the loop. Nothing is ever deleted inside a signal of its
// own, and no exception passes through Qt: errors are thrown after the loop has returned.
//
// Two kinds of failure: a refusal by the server (a 4xx or 5xx reply) leaves the connection
// as it was, ready for the next command; anything that leaves the dialogue out of step (a
// lost connection, a stall, an unreadable or unexpected reply, a Disconnect during a wait)
// throws ConnectionLost, and the client closes the connection.

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "transfer/UploadClient.h"
#include "transfer/ftp/FtpReply.h"

namespace Sumirel::Ftp {

using Kind = UploadError::Kind;

// The dialogue with the server cannot go on; the connection is closed.
class ConnectionLost : public UploadError {
public:
    explicit ConnectionLost(const std::string& message) : UploadError(Kind::Transient, message) {}
    explicit ConnectionLost(const QString& message);
};

[[noreturn]] void Throw(Kind kind, const QString& message);
// A refusal explained in Japanese, the server's own text after it.
std::string Explained(const Reply& reply);
// Why a socket failed, in Japanese where the cause is one a user meets.
QString SocketReason(const QAbstractSocket& socket);
// The server's refusal: a 4xx reply is worth another try, a 5xx reply is not.
[[noreturn]] void Refuse(const Reply& reply);
// Returns when the reply's first digit is `kind`. A 4xx or 5xx reply is the server's
// refusal; any other reply means the dialogue is out of step.
void Expect(const Reply& reply, int kind);
// The reply says the server does not know the command at all.
bool NotImplemented(const Reply& reply);

// What a socket's signals do. Every signal that shows data moving (connected, bytes written,
// encrypted) calls `moved`; the others are wired only when set.
struct SocketHooks {
    std::function<void()> moved;
    std::function<void()> readyRead;  // before `moved`
    std::function<void()> encrypted;  // before `moved`
    std::function<void(const QList<QSslError>&)> sslErrors;
    std::function<void()> failed;
    std::function<void()> disconnected;
};
// Connects the socket's signals to the hooks, with `context` as their receiver.
void WireSocket(QSslSocket* socket, QObject* context, const SocketHooks& hooks);

// Sockets and the listener are let go without any of their signals reaching us again.
template <typename T>
void Discard(std::unique_ptr<T>& object) {
    if (object) {
        object->disconnect();
        if constexpr (std::is_base_of_v<QAbstractSocket, T>) {
            object->abort();
        } else {
            object->close();
        }
        object.reset();
    }
}

class Control {
public:
    // `context` receives the signals; `options` are the client's, read at each use.
    Control(QObject* context, const ConnectionOptions& options);
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Processes events (the window's included) until `done` holds. Throws ConnectionLost when
    // the connection breaks, when an abort is asked for meanwhile, when the login's time is
    // up, or when no data moves for `limit`.
    void Wait(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void Wait(const std::function<bool()>& done) { Wait(done, options_.StallLimit); }
    // Ends the wait under way, so that its condition is looked at again.
    void Wake();
    // Data moved: the stall timer starts again.
    void Moved();

    // The whole login, from the connection to the last reply, ends within the stall limit
    // however the server trickles its replies. The user's time to answer a question is no
    // part of it: Pause and Resume around the question.
    void StartLoginClock();
    void StopLoginClock();
    int PauseLoginClock();
    void ResumeLoginClock(int remaining);

    // A new socket, connected to the server; its greeting is still to be read.
    void Connect(const QString& host, quint16 port);
    // The host name connected to, for the certificate's name.
    const QString& Host() const { return host_; }
    bool IsOpen() const { return link_.socket != nullptr; }
    bool IsConnected() const;
    // Throws ConnectionLost when the connection is gone.
    void RequireConnected() const;
    QSslSocket& Socket() { return *link_.socket; }
    const QSslSocket& Socket() const { return *link_.socket; }
    // Received bytes not yet taken as a reply.
    bool HasUnreadText() const { return !link_.inbox.isEmpty(); }

    std::optional<Reply> Take();
    Reply ReadReply();
    // Sends one line and reads its reply.
    Reply Command(const std::string& line);
    // Sends one line without waiting: its reply is read later with ReadReply, in order. For
    // a few commands in a row whose replies need not be seen before the next is sent.
    void Send(const std::string& line);
    // Sends QUIT and waits a little for its reply. Never throws.
    void Quit(std::chrono::milliseconds limit);

    // The certificate errors of the control connection's handshake, and the certificate the
    // server showed once it is secured.
    const QList<QSslError>& CertificateErrors() const { return link_.certificateErrors; }
    void ClearCertificateErrors() { link_.certificateErrors.clear(); }
    const QSslCertificate& ServerCertificate() const { return link_.certificate; }
    void SetServerCertificate(const QSslCertificate& certificate) {
        link_.certificate = certificate;
    }

    // Closes the connection and forgets everything about it.
    void Close();

    // Set when the client's Disconnect is called during a wait: the wait fails at once.
    bool abortRequested = false;

private:
    void Drain();

    // Everything that belongs to one connection, replaced whole when it closes.
    struct Link {
        std::unique_ptr<QSslSocket> socket;
        QByteArray inbox;  // received, not yet taken as a reply
        QString error;     // why the connection failed, once it did
        QList<QSslError> certificateErrors;
        QSslCertificate certificate = QSslCertificate();
    };

    QObject* context_;
    const ConnectionOptions& options_;
    QString host_;
    Link link_;

    QEventLoop* loop_ = nullptr;  // the wait under way
    QTimer stallTimer_;
    bool stalled_ = false;
    QTimer loginTimer_;
    bool loginExpired_ = false;
};

}  // namespace Sumirel::Ftp
