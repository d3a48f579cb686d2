#pragma once
// The FTP client of the upload, plain or over explicit TLS (FTPES): log in, change folder,
// store files under a temporary name and rename them into place, check what arrived, list
// folders, fetch a small file, remove files, log out.
//
// Data connections are passive by default (EPSV, then PASV); when the server refuses both
// the connection falls back to active mode (the client listens, PORT or EPRT announces it),
// which Options.Passive = false asks for from the start. With Options.Tls the control
// connection is secured by AUTH TLS before anything else is sent, and every data connection
// is TLS as well, resuming the control connection's session as servers may demand.
//
// Every operation waits in a nested event loop, so the window stays painted and its Cancel
// button is handled while the client waits. A connection that moves no data for the stall
// limit fails instead of hanging for ever, and the whole login must end within that limit.
//
// A handler that runs during such a wait may call the client again: Disconnect then ends the
// operation under way with UploadError and closes the connection (no QUIT, a command being
// under way); any other operation fails at once with UploadError. The client must not be
// destroyed while one of its operations waits.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "transfer/UploadClient.h"

namespace Sumirel {

// The name the callers of the plain FTP client have always caught.
using FtpError = UploadError;

class FtpClient : public QObject, public UploadClient {
    Q_OBJECT
public:
    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    // The same as Options.Host and so on, for the callers that set them one by one.
    std::string& Host = Options.Host;
    std::string& UserID = Options.UserID;
    std::string& Password = Options.Password;
    std::int32_t& Port = Options.Port;  // 21 unless set otherwise

    void SetStallLimit(std::chrono::milliseconds limit);

    // Opens the control connection, secures it (Options.Tls), settles trust in the server's
    // certificate and logs in (USER, then PASS when the server asks).
    void Connect() override;
    // Connects, secures the connection and returns the certificate the server showed; sends
    // no user name or password. Only with Options.Tls.
    ServerIdentity FetchIdentity() override;
    // CWD with the folder unchanged.
    void ChangeDir(const std::string& folder) override;
    // MKD; a refusal counts as "it exists already", since servers word that reply in their
    // own ways and a folder truly missing makes the next STOR fail with the server's reason.
    void EnsureFolder(const std::string& folder) override;
    // Stores under the temporary name and checks size (and hash where the server offers
    // one). TYPE I is sent once before the first file, so that every byte arrives as written.
    PutResult Stage(const std::string& localPath, const std::string& remoteName) override;
    // RNFR and RNTO; where RNTO will not replace the live file, the live file is moved aside
    // first and removed once the new one stands in its place (put back if that fails).
    PlaceResult Place(const std::string& localPath, const std::string& remoteName) override;
    Leftovers Tidy(const std::string& remoteName) override;
    // MLSD where FEAT lists MLST, else LIST (the Unix and DOS forms FtpListing reads), with
    // the folder as the argument and no CWD. What a server shows differs:
    //  - Names beginning with '.' (our temporary and moved-aside files among them): MLSD
    //    lists them. LIST on vsftpd leaves them out unless the server sets force_dot_files;
    //    "LIST -a" would show them there, but pyftpdlib and others read "-a folder" as a
    //    folder's name, so no option is sent and such a listing lacks them. Tidy finds those
    //    files by name instead.
    //  - A missing folder: nothing where the server says so (MLSD: 501 or 550; LIST: 450 or
    //    550), but vsftpd answers LIST of a missing folder with an empty listing.
    //  - A file instead of a folder: MLSD says no such folder; LIST lists the file itself.
    // Names come back as the server sent them (Shift-JIS bytes; UTF-8 once OPTS UTF8 was
    // accepted, then converted to Shift-JIS). A listing over 32 MiB fails.
    std::optional<std::vector<RemoteEntry>> ListFolder(const std::string& folder) override;
    // RETR into memory (in binary mode). A 550 reply is "no such file". Past `maxBytes` the
    // data connection is closed and the server's reply to that read: the UploadError leaves
    // the connection usable.
    std::optional<std::string> Fetch(const std::string& remoteName, std::size_t maxBytes) override;
    // DELE; any refusal (no such file included) throws.
    void Remove(const std::string& remoteName) override;
    // Stores the local file straight under `remoteName`, unchecked: the older way, kept for
    // callers that do not use Put yet.
    void Upload(const std::string& localPath, const std::string& remoteName);
    // QUIT and close when connected; nothing otherwise. Never throws.
    void Disconnect() override;
    bool IsConnected() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Sumirel
