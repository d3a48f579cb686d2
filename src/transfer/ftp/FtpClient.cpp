#include "transfer/ftp/FtpClient.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "platform/qt/ShiftJisCodec.h"
#include "transfer/LocalSource.h"
#include "transfer/ServerChecks.h"
#include "transfer/TransferFacts.h"
#include "transfer/TransferMessages.h"
#include "transfer/ftp/FtpControl.h"
#include "transfer/ftp/FtpData.h"
#include "transfer/ftp/FtpReply.h"
#include "transfer/ftp/FtpTls.h"
#include "transfer/ftp/ServerSupport.h"

// The client that stores a file, checks it and moves it into place, over the control
// connection (FtpControl), its TLS (FtpTls) and a data channel per transfer (FtpData).

namespace Sumirel {

namespace {

using namespace std::chrono_literals;
using namespace Ftp;
using TransferMessages::Message;

// QUIT is a courtesy: the connection is closed after this long whatever the server says.
constexpr std::chrono::milliseconds kQuitLimit = 5s;

const QString kFtp = QStringLiteral("FTP");

// A CR or LF inside a name or password would end the command early and let the rest of the
// text be read as a command of its own; a NUL ends it early on many servers.
void RequireOneLine(const std::string& text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        Throw(Kind::Final, Message(TransferMessages::kFtpNameBreaksLine));
    }
}

}  // namespace

struct FtpClient::Impl {
    explicit Impl(FtpClient* owner);
    ~Impl() { CloseConnection(); }

    template <typename Operation>
    void Run(Operation operation);
    void Note(const QString& text);

    void Reach();
    void SettleTrust();
    void LogIn();
    void ReadFeatures();
    void Logout();
    void CloseConnection();
    void RequireConnected();

    void Check(const std::string& name, std::int64_t size, const QByteArray& hash,
               PutResult& result);
    bool MoveIntoPlace(const std::string& temporary, const std::string& remoteName);
    void RemoveQuietly(const std::string& name);
    PutResult Put(LocalSource& source, const std::string& remoteName);

    FtpClient* owner;
    ConnectionOptions& options;
    Control control;
    ServerSupport support;  // replaced whole by each new connection
    DataChannel data;
    bool loggedIn = false;
    bool busy = false;  // an operation is under way
};

FtpClient::Impl::Impl(FtpClient* owner_)
    : owner(owner_),
      options(owner_->Options),
      control(owner_, owner_->Options),
      data(owner_, control, owner_->Options, support,
           {[this](const QString& text) { Note(text); }, [this] { CloseConnection(); },
            &owner_->OnProgress}) {}

// Runs one public operation. A reentrant call (from a handler that a wait runs) is refused,
// so two dialogues never interleave on the connection.
template <typename Operation>
void FtpClient::Impl::Run(Operation operation) {
    if (busy) {
        Throw(Kind::Final, Message(TransferMessages::kReentered).arg(kFtp));
    }
    busy = true;
    control.abortRequested = false;
    struct Idle {
        Impl* impl;
        ~Idle() { impl->busy = false; }
    } idle{this};
    try {
        operation();
    } catch (const ConnectionLost&) {
        CloseConnection();
        throw;
    }
    // A Disconnect asked for during the last wait, which ended successfully all the same.
    if (control.abortRequested) {
        CloseConnection();
    }
}

void FtpClient::Impl::Note(const QString& text) {
    if (owner->OnNote) {
        owner->OnNote(ToShiftJis(text));
    }
}

// Connects, reads the greeting and, with TLS, secures the connection: everything before
// the first word about the user. Starts the login's time limit.
void FtpClient::Impl::Reach() {
    const std::uint16_t port = CheckedServerPort(options, kFtpPort, "FTP");
    control.StartLoginClock();
    support = ServerSupport{};
    control.Connect(FromShiftJis(options.Host), port);
    Reply greeting = control.ReadReply();
    while (greeting.Kind() == 1) {  // "ready in a few minutes"; 220 follows
        greeting = control.ReadReply();
    }
    Expect(greeting, 2);
    if (!options.Tls) {
        return;
    }
    const Reply auth = control.Command("AUTH TLS");
    if (auth.Kind() != 2) {
        // Never on in plain text: the password would cross the network readable.
        throw UploadError(auth.Kind() == 4 ? Kind::Transient : Kind::Final,
                          ToShiftJis(Message(TransferMessages::kFtpNoTls)) + auth.text);
    }
    if (control.HasUnreadText()) {
        // Plain text sent after the 234 would be read as if it had come over TLS.
        throw ConnectionLost(Message(TransferMessages::kFtpTextBeforeTls));
    }
    SecureControl(control, options);
    Note(Message(TransferMessages::kFtpTlsInUse)
             .arg(control.Socket().sessionProtocol() == QSsl::TlsV1_3 ? QStringLiteral("TLS 1.3")
                                                                      : QStringLiteral("TLS 1.2")));
}

// Goes on only with a certificate that the authorities vouch for, that was trusted before,
// or that the user trusts now.
void FtpClient::Impl::SettleTrust() {
    const ServerIdentity identity = IdentifyServer(control, options);
    std::function<bool(const ServerIdentity&)> ask;
    if (owner->OnUntrustedIdentity) {
        ask = [this](const ServerIdentity& shown) {
            // The user's time to answer is no part of the login's limit.
            const int remaining = control.PauseLoginClock();
            const bool accepted = owner->OnUntrustedIdentity(shown);
            control.ResumeLoginClock(remaining);
            if (control.abortRequested) {
                throw ConnectionLost(Message(TransferMessages::kDisconnectedMidway).arg(kFtp));
            }
            return accepted;
        };
    }
    Sumirel::SettleTrust(identity, ask, CertificateRefusal(identity));
}

void FtpClient::Impl::LogIn() {
    const Reply user = control.Command("USER " + options.UserID);
    if (user.code == 331) {
        Expect(control.Command("PASS " + options.Password), 2);
    } else {
        Expect(user, 2);
    }
    if (options.Tls) {
        // Data connections in TLS as well; a server that will not is not used in plain text.
        Expect(control.Command("PBSZ 0"), 2);
        Expect(control.Command("PROT P"), 2);
    }
    ReadFeatures();
}

// FEAT (RFC 2389) tells which hash of a stored file the server can report.
void FtpClient::Impl::ReadFeatures() {
    const Reply feat = control.Command("FEAT");
    if (feat.Kind() == 1 || feat.Kind() == 3) {
        throw ConnectionLost(feat.text);
    }
    if (feat.code != 211) {
        return;
    }
    const std::set<std::string> features = ParseFeatures(feat.text);
    for (const HashMethod& method : kHashMethods) {
        if (features.count(method.feature) == 0) {
            continue;
        }
        if (std::string_view(method.command) == "HASH") {
            const Reply chosen = control.Command(std::string("OPTS HASH ") + method.name);
            if (chosen.Kind() == 4) {
                Refuse(chosen);
            }
            if (chosen.Kind() != 2) {
                continue;
            }
        }
        support.hashMethod = &method;
        return;
    }
}

// QUIT, when the connection is up, waiting a little for its reply; then close. Never throws.
void FtpClient::Impl::Logout() {
    control.Quit(std::min(options.StallLimit, std::chrono::milliseconds(kQuitLimit)));
    CloseConnection();
}

void FtpClient::Impl::CloseConnection() {
    data.Close();
    control.Close();
    support = ServerSupport{};
    loggedIn = false;
}

void FtpClient::Impl::RequireConnected() {
    if (!control.IsOpen() || !loggedIn) {
        Throw(Kind::Final, Message(TransferMessages::kNotConnected).arg(kFtp));
    }
    control.RequireConnected();
}

// Compares what the server holds under `name` with what was sent: the size (SIZE, in
// binary mode) and, where the server offers one, a hash.
void FtpClient::Impl::Check(const std::string& name, std::int64_t size, const QByteArray& hash,
                            PutResult& result) {
    result.Check = CheckResult::NotChecked;
    result.HashName.clear();
    if (!support.sizeRefused) {
        const Reply reply = control.Command("SIZE " + name);
        if (reply.code == 213) {
            const std::optional<std::int64_t> stored = ParseSize(reply.text);
            if (stored != size) {
                Throw(Kind::Final, Message(TransferMessages::kFtpSizeDiffers)
                                       .arg(size)
                                       .arg(QString::fromStdString(reply.text)));
            }
            result.Check = CheckResult::Size;
        } else if (reply.Kind() == 4) {
            Refuse(reply);
        } else if (reply.Kind() != 5) {
            throw ConnectionLost(reply.text);
        } else if (NotImplemented(reply)) {
            support.sizeRefused = true;
        }
    }
    if (support.hashMethod == nullptr) {
        return;
    }
    const Reply reply = control.Command(std::string(support.hashMethod->command) + " " + name);
    if (reply.Kind() == 4) {
        Refuse(reply);
    }
    if (reply.Kind() == 5) {
        return;
    }
    if (reply.code != 213) {
        throw ConnectionLost(reply.text);
    }
    const std::optional<std::string> stored = ParseHash(reply.text, support.hashMethod->hexLength);
    if (stored != hash.toHex().toStdString()) {
        Throw(Kind::Final, Message(TransferMessages::kFtpHashDiffers)
                               .arg(QString::fromLatin1(support.hashMethod->name),
                                    QString::fromStdString(reply.text)));
    }
    result.Check = CheckResult::SizeAndHash;
    result.HashName = support.hashMethod->name;
}

// Renames the stored temporary file over `remoteName`. False when the server cannot do it.
bool FtpClient::Impl::MoveIntoPlace(const std::string& temporary, const std::string& remoteName) {
    // False when refused with a 5xx reply. A refused RNFR of the file just stored means this
    // server will not rename here at all (no such command, or no permission), for this file
    // or the next; only a refused RNTO may be about the old file standing in the way.
    const auto rename = [&]() -> bool {
        const Reply from = control.Command("RNFR " + temporary);
        if (from.Kind() == 5) {
            support.renameRefused = true;
            return false;
        }
        if (from.code != 350) {
            Expect(from, 3);
        }
        const Reply to = control.Command("RNTO " + remoteName);
        if (to.Kind() == 5) {
            support.renameRefused = support.renameRefused || NotImplemented(to);
            return false;
        }
        Expect(to, 2);
        return true;
    };
    if (rename()) {
        return true;
    }
    if (support.renameRefused) {
        // The old file stays until the new one is stored over it.
        return false;
    }
    // Some servers do not rename over an existing file: the old one goes first.
    const Reply removed = control.Command("DELE " + remoteName);
    if (removed.Kind() == 4) {
        Refuse(removed);
    }
    return removed.Kind() == 2 && rename();
}

// DELE of a file we leave behind; whatever the server says, the failure that led here
// stays the one to report.
void FtpClient::Impl::RemoveQuietly(const std::string& name) {
    if (!control.IsConnected()) {
        return;
    }
    try {
        control.Command("DELE " + name);
    } catch (const ConnectionLost&) {
        CloseConnection();
    } catch (const UploadError&) {
    }
}

PutResult FtpClient::Impl::Put(LocalSource& source, const std::string& remoteName) {
    PutResult result;
    std::optional<QCryptographicHash> hash;
    const auto send = [&](const std::string& name) {
        if (support.hashMethod != nullptr) {
            hash.emplace(support.hashMethod->algorithm);
        }
        const std::int64_t sent = data.Transfer("STOR " + name, source, hash ? &*hash : nullptr);
        Check(name, sent, hash ? hash->result() : QByteArray(), result);
    };
    bool placed = false;
    if (!support.renameRefused) {
        const std::string temporary = TemporaryName(remoteName);
        try {
            send(temporary);
            placed = MoveIntoPlace(temporary, remoteName);
        } catch (const ConnectionLost&) {
            throw;  // no word can reach the server now; the next try overwrites the file
        } catch (...) {
            RemoveQuietly(temporary);
            throw;
        }
        if (!placed) {
            RemoveQuietly(temporary);
            source.Rewind();
        }
    }
    if (!placed) {
        Note(Message(TransferMessages::kFtpStoringInPlace).arg(FromShiftJis(remoteName)));
        send(remoteName);
        result.StoredInPlace = true;
    }
    if (owner->OnProgress) {
        owner->OnProgress(source.Size());
    }
    return result;
}

FtpClient::FtpClient(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>(this)) {
    Options.Port = kFtpPort;
}

FtpClient::~FtpClient() = default;

void FtpClient::SetStallLimit(std::chrono::milliseconds limit) {
    Options.StallLimit = std::max(limit, std::chrono::milliseconds(1));
}

void FtpClient::Connect() {
    Impl& d = *impl_;
    d.Run([&] {
        if (d.control.IsOpen()) {
            d.Logout();
        }
        RequireOneLine(Options.UserID);
        RequireOneLine(Options.Password);
        if (Options.StallLimit < std::chrono::milliseconds(1)) {
            Options.StallLimit = std::chrono::milliseconds(1);
        }
        try {
            d.Reach();
            if (Options.Tls) {
                d.SettleTrust();
            }
            d.LogIn();
            d.control.StopLoginClock();
            d.loggedIn = true;
        } catch (...) {
            // A half-made connection is of no use to anyone.
            d.CloseConnection();
            throw;
        }
    });
}

ServerIdentity FtpClient::FetchIdentity() {
    Impl& d = *impl_;
    ServerIdentity identity;
    d.Run([&] {
        if (!Options.Tls) {
            Throw(Kind::Final, Message(TransferMessages::kFtpNoCertificateWithoutTls));
        }
        if (d.control.IsOpen()) {
            d.Logout();
        }
        try {
            d.Reach();
            identity = IdentifyServer(d.control, Options);
        } catch (...) {
            d.CloseConnection();
            throw;
        }
        d.Logout();
    });
    return identity;
}

void FtpClient::ChangeDir(const std::string& folder) {
    Impl& d = *impl_;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(folder);
        Expect(d.control.Command("CWD " + folder), 2);
    });
}

PutResult FtpClient::Put(const std::string& localPath, const std::string& remoteName) {
    Impl& d = *impl_;
    PutResult result;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(remoteName);
        if (remoteName.empty()) {
            Throw(Kind::Final, Message(TransferMessages::kFtpEmptyRemoteName));
        }
        LocalSource source(localPath);
        result = d.Put(source, remoteName);
    });
    return result;
}

void FtpClient::Upload(const std::string& localPath, const std::string& remoteName) {
    Impl& d = *impl_;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(remoteName);
        LocalSource source(localPath);
        d.data.Transfer("STOR " + remoteName, source, nullptr);
        if (OnProgress) {
            OnProgress(source.Size());
        }
    });
}

void FtpClient::Disconnect() {
    Impl& d = *impl_;
    if (d.busy) {
        // Called from a handler that a wait of ours runs: the operation under way ends at
        // once with UploadError and closes the connection; there is no room for QUIT then.
        d.control.abortRequested = true;
        d.control.Wake();
        return;
    }
    if (!d.control.IsOpen()) {
        return;
    }
    d.busy = true;
    d.control.abortRequested = false;
    d.Logout();
    d.busy = false;
}

bool FtpClient::IsConnected() const {
    return impl_->loggedIn && impl_->control.IsConnected();
}

}  // namespace Sumirel
