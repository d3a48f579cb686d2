#pragma once
// The FTP data channel of one transfer: passive (EPSV, then PASV) or active (the client
// listens; PORT or EPRT announces it), secured like the control connection with TLS, the
// loop that feeds a file into it and the one that takes what the server sends (a small file,
// a folder listing) into memory.
//
// Passive is the default; when the server refuses both passive commands the connection goes
// on in active mode, which Options.Passive = false asks for from the start.

#include <QCryptographicHash>
#include <QHostAddress>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transfer/LocalSource.h"
#include "transfer/UploadClient.h"
#include "transfer/ftp/FtpControl.h"
#include "transfer/ftp/FtpReply.h"
#include "transfer/ftp/ServerSupport.h"

namespace Sumirel::Ftp {

// Hands out accepted connections as QSslSocket, so that an active data connection can be
// secured like a passive one.
class DataListener : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override;
};

class DataChannel {
public:
    struct Hooks {
        std::function<void(const QString&)> note;
        // Called when the transfer fails half done, for a reason other than the connection:
        // the server's reply is still to come, so the dialogue cannot go on.
        std::function<void()> dialogueBroken;
        const std::function<void(std::int64_t)>* progress = nullptr;
    };

    DataChannel(QObject* context, Control& control, const ConnectionOptions& options,
                ServerSupport& support, Hooks hooks);
    ~DataChannel();
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    // Sends the file through a new data connection after `command` (STOR ...) and waits for
    // the server's word that it has it. Returns the number of bytes sent; `hash`, when given,
    // has taken them all. The server may connect (active mode) before or after its 150 reply.
    std::int64_t Transfer(const std::string& command, LocalSource& source,
                          QCryptographicHash* hash);

    // What the server sends through a new data connection after `command` (RETR, LIST, MLSD)
    // until it closes the connection, once it confirmed that all was sent. A 4xx or 5xx reply
    // to the command itself (no such file, no such folder) is returned as `refusal` for the
    // caller to judge. More than `maxBytes` cut the transfer off: the data connection is
    // closed, the server's reply to it read, and UploadError thrown with the connection
    // ready for the next command.
    struct Received {
        std::optional<Reply> refusal;
        std::string bytes;
    };
    Received Receive(const std::string& command, std::size_t maxBytes);

    // Lets the data connection and the listener go.
    void Close();
    // TYPE I, once per connection: every byte travels as it is, and servers answer SIZE in
    // binary mode only.
    void RequireBinary();

private:
    Reply Begin(const std::string& command);
    std::optional<Reply> Start(const std::string& command);
    [[noreturn]] void RefuseTooMuch(std::optional<Reply> reply, std::size_t maxBytes);
    std::int64_t Feed(LocalSource& source, QCryptographicHash* hash, std::optional<Reply>& early);
    void Finish();  // ends the data connection and reads the final reply
    void Open();
    std::optional<PassiveAddress> EnterPassive();
    void ConnectTo(const QHostAddress& address, quint16 port);
    void Wire(QSslSocket* socket);
    void Secure(QSslSocket* socket);
    void Listen();
    std::string PortCommand() const;
    void Accept();
    [[noreturn]] void Fail(std::optional<Reply> reply = std::nullopt);

    QObject* context_;
    Control& control_;
    const ConnectionOptions& options_;
    ServerSupport& support_;
    Hooks hooks_;

    std::unique_ptr<DataListener> listener_;
    std::unique_ptr<QSslSocket> socket_;
    QString error_;
    // Receive: the server's close of the data connection is its end of the data, no error.
    bool receiving_ = false;
    QByteArray received_;
};

}  // namespace Sumirel::Ftp
