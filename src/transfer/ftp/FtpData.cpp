#include "transfer/ftp/FtpData.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkProxy>
#include <QSslConfiguration>

#include "transfer/TransferMessages.h"

namespace Sumirel::Ftp {

namespace {

using TransferMessages::Message;

// The kernel holds at most about this much of a file being sent (Linux doubles it), so that
// data is seen to move close to the wire and the last bytes of a file on a slow line do not
// sit in a buffer for longer than the stall limit.
constexpr int kDataSendBuffer = 64 * 1024;
// The file is read in pieces of this size, the next one once the socket holds less.
constexpr qint64 kChunk = 256 * 1024;

QHostAddress Unwrapped(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

}  // namespace

void DataListener::incomingConnection(qintptr descriptor) {
    auto socket = std::make_unique<QSslSocket>();
    if (socket->setSocketDescriptor(descriptor)) {
        addPendingConnection(socket.release());
    }
}

DataChannel::DataChannel(QObject* context, Control& control, const ConnectionOptions& options,
                         ServerSupport& support, Hooks hooks)
    : context_(context),
      control_(control),
      options_(options),
      support_(support),
      hooks_(std::move(hooks)) {}

DataChannel::~DataChannel() {
    Close();
}

void DataChannel::Close() {
    Discard(socket_);
    Discard(listener_);
    error_.clear();
    receiving_ = false;
    received_.clear();
}

std::int64_t DataChannel::Transfer(const std::string& command, LocalSource& source,
                                   QCryptographicHash* hash) {
    struct Drop {
        DataChannel* channel;
        ~Drop() { channel->Close(); }
    } drop{this};

    std::optional<Reply> early = Start(command);
    const std::int64_t fed = Feed(source, hash, early);
    if (early) {
        if (early->Kind() >= 4) {
            Refuse(*early);
        }
        throw ConnectionLost(early->text);
    }
    if (!error_.isEmpty()) {
        Fail();
    }
    Finish();
    if (fed != source.Size()) {
        Throw(Kind::Final, Message(TransferMessages::kFtpFileChanged).arg(source.Size()).arg(fed));
    }
    return fed;
}

void DataChannel::RequireBinary() {
    if (!support_.binarySent) {
        Expect(control_.Command("TYPE I"), 2);
        support_.binarySent = true;
    }
}

// Prepares the data connection (TYPE I first, so that every byte travels as it is), sends
// the command that uses it and returns the command's first reply.
Reply DataChannel::Begin(const std::string& command) {
    RequireBinary();
    Open();
    return control_.Command(command);
}

// Opens the data connection and sends the command. Until the last byte has left, a reply
// means the server gave up on the transfer (425 when it could not connect, 426 or 552 while
// it received); it is returned, not waited out.
std::optional<Reply> DataChannel::Start(const std::string& command) {
    Expect(Begin(command), 1);
    std::optional<Reply> early;
    const auto ready = [&] {
        return socket_ != nullptr && (!options_.Tls || socket_->isEncrypted());
    };
    control_.Wait([&] { return ready() || !error_.isEmpty() || (early = control_.Take()); });
    Discard(listener_);
    return early;
}

DataChannel::Received DataChannel::Receive(const std::string& command, std::size_t maxBytes) {
    struct Drop {
        DataChannel* channel;
        ~Drop() { channel->Close(); }
    } drop{this};

    Received result;
    receiving_ = true;
    const Reply first = Begin(command);
    if (first.Kind() == 4 || first.Kind() == 5) {
        result.refusal = first;
        return result;
    }
    Expect(first, 1);
    // The final reply may overtake the last data; it is kept until the data has ended. A
    // refusal (426, 451) ends the wait at once.
    std::optional<Reply> last;
    const auto tooMuch = [&] { return static_cast<std::size_t>(received_.size()) > maxBytes; };
    control_.Wait([&] {
        if (!last) {
            last = control_.Take();
        }
        const bool ended =
            socket_ != nullptr && (socket_->state() == QAbstractSocket::UnconnectedState ||
                                   socket_->error() == QAbstractSocket::RemoteHostClosedError);
        return ended || tooMuch() || !error_.isEmpty() || (last && last->Kind() >= 4);
    });
    if (tooMuch()) {
        RefuseTooMuch(last, maxBytes);
    }
    if (!error_.isEmpty()) {
        Fail(last);
    }
    if (last && last->Kind() >= 4) {
        Discard(socket_);
        Refuse(*last);
    }
    if (socket_->bytesAvailable() > 0) {
        received_ += socket_->readAll();
    }
    Discard(socket_);
    if (tooMuch()) {
        RefuseTooMuch(last, maxBytes);
    }
    if (!last) {
        last = control_.ReadReply();
    }
    Expect(*last, 2);
    result.bytes = received_.toStdString();
    return result;
}

// More came than the caller takes. Closing the data connection makes the server's sending
// fail; its reply to that (426, or 226 when it had sent everything) is read, so that the
// dialogue stays in step for the next command.
void DataChannel::RefuseTooMuch(std::optional<Reply> reply, std::size_t maxBytes) {
    Discard(socket_);
    if (!reply) {
        reply = control_.ReadReply();
    }
    Throw(Kind::Final,
          Message(TransferMessages::kFtpTooMuchData).arg(static_cast<qulonglong>(maxBytes)));
}

// Feeds the file into the data connection until it has all left; stops early at a reply or
// a broken data connection. Returns the number of bytes fed.
std::int64_t DataChannel::Feed(LocalSource& source, QCryptographicHash* hash,
                               std::optional<Reply>& early) {
    if (early || !error_.isEmpty()) {
        return 0;
    }
    const std::int64_t size = source.Size();
    const std::function<void(std::int64_t)>* progress = hooks_.progress;
    std::int64_t fed = 0;
    std::int64_t reported = -1;
    bool atEnd = false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    try {
        control_.Wait([&] {
            if ((early = control_.Take()) || !error_.isEmpty()) {
                return true;
            }
            while (!atEnd && socket_->bytesToWrite() < kChunk) {
                const std::int64_t got = source.Read(chunk.data(), kChunk);
                if (got == 0) {
                    atEnd = true;
                    break;
                }
                if (hash != nullptr) {
                    hash->addData(QByteArrayView(chunk.constData(), got));
                }
                if (socket_->write(chunk.constData(), got) != got) {
                    error_ = SocketReason(*socket_);
                    return true;
                }
                fed += got;
            }
            // The whole size is reported once the server confirms it has the file.
            const std::int64_t sent = fed - socket_->bytesToWrite();
            if (progress != nullptr && *progress && sent > reported && sent < size) {
                reported = sent;
                (*progress)(sent);
            }
            return atEnd && socket_->bytesToWrite() == 0;
        });
    } catch (const ConnectionLost&) {
        throw;
    } catch (...) {
        // The file or a handler failed with the transfer half done.
        hooks_.dialogueBroken();
        throw;
    }
    return fed;
}

// End of file for the server; over TLS the closing alert tells it. Returns with the server's
// word that it has the file. The connection itself stays open, through a duplicate of its
// descriptor, until the server has answered: closed
// at once, a message the server sends late (a TLS 1.3 session ticket) would make the kernel
// reset the connection, and the server lose the end of the file.
void DataChannel::Finish() {
    struct Held {
        int fd;
        ~Held() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } held{::dup(static_cast<int>(socket_->socketDescriptor()))};
    socket_->disconnectFromHost();
    control_.Wait([&] {
        return socket_->state() == QAbstractSocket::UnconnectedState || !error_.isEmpty() ||
               control_.HasUnreadText();
    });
    if (held.fd >= 0) {
        ::shutdown(held.fd, SHUT_WR);
    }
    Discard(socket_);
    Expect(control_.ReadReply(), 2);
}

// Prepares the data connection of one transfer: connected to the server in passive mode,
// listening for it in active mode.
void DataChannel::Open() {
    if (options_.Passive && !support_.passiveRefused) {
        if (const std::optional<PassiveAddress> target = EnterPassive()) {
            ConnectTo(target->address, target->port);
            return;
        }
    }
    Listen();
    Expect(control_.Command(PortCommand()), 2);
}

// EPSV, or PASV when the server does not know it; nothing when it refuses both, and the
// connection goes on in active mode.
std::optional<PassiveAddress> DataChannel::EnterPassive() {
    const QHostAddress peer = Unwrapped(control_.Socket().peerAddress());
    const auto refusedOrThrow = [](const Reply& reply) {
        if (reply.Kind() == 5) {
            return true;
        }
        if (reply.Kind() == 4) {
            Refuse(reply);
        }
        throw ConnectionLost(reply.text);
    };
    if (!support_.epsvRefused) {
        const Reply epsv = control_.Command("EPSV");
        if (epsv.code == 229) {
            const std::optional<std::uint16_t> port = ParseEpsv(epsv.text);
            if (!port) {
                throw ConnectionLost(Message(TransferMessages::kFtpUnreadableEpsv) +
                                     QString::fromStdString(epsv.text));
            }
            return PassiveAddress{peer, *port};
        }
        support_.epsvRefused = refusedOrThrow(epsv);
    }
    const Reply pasv = control_.Command("PASV");
    if (pasv.code == 227) {
        std::optional<PassiveAddress> target = ParsePasv(pasv.text);
        if (!target) {
            throw ConnectionLost(Message(TransferMessages::kFtpUnreadablePasv) +
                                 QString::fromStdString(pasv.text));
        }
        // The data goes only where the control connection goes: a server behind NAT names
        // an inner address that cannot be reached from here, and a hostile one could name a
        // third party to receive the pages.
        if (!target->address.isEqual(peer)) {
            if (!support_.pasvAddressNoted) {
                hooks_.note(Message(TransferMessages::kFtpPasvAddressReplaced)
                                .arg(target->address.toString(), peer.toString()));
                support_.pasvAddressNoted = true;
            }
            target->address = peer;
        }
        return target;
    }
    support_.passiveRefused = refusedOrThrow(pasv);
    hooks_.note(Message(TransferMessages::kFtpActiveFallback));
    return std::nullopt;
}

void DataChannel::ConnectTo(const QHostAddress& address, quint16 port) {
    socket_ = std::make_unique<QSslSocket>();
    socket_->setProxy(QNetworkProxy::NoProxy);
    Wire(socket_.get());
    socket_->connectToHost(address, port);
    control_.Wait([&] {
        if (!error_.isEmpty()) {
            throw ConnectionLost(Message(TransferMessages::kFtpDataCannotOpen) + error_);
        }
        return socket_->state() == QAbstractSocket::ConnectedState;
    });
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kDataSendBuffer);
    Secure(socket_.get());
}

// The control connection settled the trust; a data connection must show the same
// certificate.
void DataChannel::Wire(QSslSocket* socket) {
    SocketHooks hooks;
    hooks.moved = [this] { control_.Moved(); };
    hooks.encrypted = [this, socket] {
        if (socket->peerCertificate() != control_.ServerCertificate() && error_.isEmpty()) {
            error_ = Message(TransferMessages::kFtpDataCertificateDiffers);
            socket->abort();
        }
    };
    hooks.sslErrors = [this, socket](const QList<QSslError>&) {
        if (socket->peerCertificate() == control_.ServerCertificate()) {
            socket->ignoreSslErrors();
        }
    };
    hooks.readyRead = [this, socket] {
        if (receiving_ && socket->bytesAvailable() > 0) {
            received_ += socket->readAll();
        }
    };
    hooks.failed = [this, socket] {
        // Receiving, the server's close is the end of the data; whether all of it came, the
        // server's reply says.
        const bool ended = receiving_ && socket->error() == QAbstractSocket::RemoteHostClosedError;
        if (error_.isEmpty() && !ended) {
            error_ = SocketReason(*socket);
        }
        control_.Wake();
    };
    hooks.disconnected = [this] { control_.Wake(); };
    WireSocket(socket, context_, hooks);
}

// With TLS, the data connection resumes the control connection's session (RFC 4217, and
// servers such as vsftpd refuse a data connection that does not).
void DataChannel::Secure(QSslSocket* socket) {
    if (!options_.Tls) {
        return;
    }
    socket->setSslConfiguration(control_.Socket().sslConfiguration());
    socket->setPeerVerifyName(control_.Host());
    socket->startClientEncryption();
}

// Listens for the server's data connection on the address the control connection uses.
void DataChannel::Listen() {
    const QHostAddress local = Unwrapped(control_.Socket().localAddress());
    listener_ = std::make_unique<DataListener>();
    listener_->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(listener_.get(), &QTcpServer::newConnection, context_, [this] { Accept(); });
    if (!listener_->listen(local, 0)) {
        const QString reason = listener_->errorString();
        Discard(listener_);
        Throw(Kind::Transient, reason);
    }
}

// PORT h1,h2,h3,h4,p1,p2 for IPv4 (RFC 959), EPRT |2|address|port| for IPv6 (RFC 2428).
std::string DataChannel::PortCommand() const {
    const QHostAddress address = listener_->serverAddress();
    const quint16 port = listener_->serverPort();
    QString command;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        command = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                      .arg(ip >> 24)
                      .arg((ip >> 16) & 0xFF)
                      .arg((ip >> 8) & 0xFF)
                      .arg(ip & 0xFF)
                      .arg(port >> 8)
                      .arg(port & 0xFF);
    } else {
        QHostAddress bare = address;
        bare.setScopeId(QString());  // the server has no use for our interface's name
        command = QStringLiteral("EPRT |2|%1|%2|").arg(bare.toString()).arg(port);
    }
    return command.toStdString();
}

// Takes the data connection, when it comes from the server we talk to; a connection from
// any other address (someone racing the server to our port) is turned away.
void DataChannel::Accept() {
    while (listener_ && listener_->hasPendingConnections()) {
        std::unique_ptr<QSslSocket> socket(
            qobject_cast<QSslSocket*>(listener_->nextPendingConnection()));
        if (!socket) {
            continue;
        }
        socket->setParent(nullptr);
        if (socket_ || !control_.IsOpen() ||
            !Unwrapped(socket->peerAddress()).isEqual(Unwrapped(control_.Socket().peerAddress()))) {
            socket->abort();
            continue;
        }
        socket_ = std::move(socket);
        socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kDataSendBuffer);
        Wire(socket_.get());
        Secure(socket_.get());
        control_.Moved();
    }
}

// The data connection broke: the server's reply (`reply` when it came already), when it
// comes, tells why; otherwise the connection is out of step.
void DataChannel::Fail(std::optional<Reply> reply) {
    const QString reason = error_;
    Discard(socket_);
    try {
        control_.Wait([&] { return reply || (reply = control_.Take()).has_value(); });
    } catch (const ConnectionLost&) {
        throw ConnectionLost(Message(TransferMessages::kFtpDataLost) + reason);
    }
    if (reply->Kind() >= 4) {
        Refuse(*reply);
    }
    throw ConnectionLost(Message(TransferMessages::kFtpDataLost) + reason);
}

}  // namespace Sumirel::Ftp
