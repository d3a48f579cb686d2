#pragma once
// The FTP data channel of one transfer: passive (EPSV, then PASV) or active (the client
// listens; PORT or EPRT announces it), secured like the control connection with TLS, and the
// loop that feeds the file into it.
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

    // Lets the data connection and the listener go.
    void Close();

private:
    void RequireBinary();
    std::optional<Reply> Start(const std::string& command);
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
    [[noreturn]] void Fail();

    QObject* context_;
    Control& control_;
    const ConnectionOptions& options_;
    ServerSupport& support_;
    Hooks hooks_;

    std::unique_ptr<DataListener> listener_;
    std::unique_ptr<QSslSocket> socket_;
    QString error_;
};

}  // namespace Sumirel::Ftp
