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
#include "transfer/ftp/FtpListing.h"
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

// A folder's listing is read into memory whole; a server sending more than this is not
// listing a folder of a web site.
constexpr std::size_t kMaxListing = 32 * 1024 * 1024;

// A CR or LF inside a name or password would end the command early and let the rest of the
// text be read as a command of its own; a NUL ends it early on many servers.
void RequireOneLine(const std::string& text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        Throw(Kind::Final, Message(TransferMessages::kFtpNameBreaksLine));
    }
}

// The name of a file to store or move into place: one line, and not empty.
void RequireFileName(const std::string& remoteName) {
    RequireOneLine(remoteName);
    if (remoteName.empty()) {
        Throw(Kind::Final, Message(TransferMessages::kFtpEmptyRemoteName));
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

    std::string Wire(const std::string& name) const;
    void Check(const std::string& name, std::int64_t size, const QByteArray& hash,
               PutResult& result);
    enum class Renamed { Done, FromRefused, Refused, Impossible };
    Renamed Rename(const std::string& from, const std::string& to, std::string* refusal);
    std::optional<std::int64_t> SizeOf(const std::string& name);
    std::optional<std::int64_t> SizeFrom(const Reply& reply);
    bool Verify(const std::string& temporary, const std::string& remoteName, std::int64_t size);
    bool Verified(const std::string& remoteName, const Reply& placed, const Reply& temporary,
                  std::int64_t size);
    Renamed RenameAndCheck(const std::string& temporary, const std::string& remoteName,
                           std::int64_t size, std::string* refusal, bool* checked);
    bool RemoveQuietly(const std::string& name);
    PutResult Stage(LocalSource& source, const std::string& remoteName);
    PlaceResult Place(LocalSource& source, const std::string& remoteName);
    Leftovers Tidy(const std::string& remoteName);
    std::optional<std::vector<RemoteEntry>> List(const std::string& folder);
    std::string Unwired(const std::string& name) const;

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
    support.mlsd = features.count("MLST") != 0;
    if (features.count("UTF8") != 0) {
        const Reply utf8 = control.Command("OPTS UTF8 ON");
        if (utf8.Kind() == 4) {
            Refuse(utf8);
        }
        if (utf8.Kind() == 2) {
            support.utf8 = true;
            Note(Message(TransferMessages::kFtpUtf8Names));
        }
    }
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

// A name as the server reads it: UTF-8 once the server agreed to it, else the settings'
// Shift-JIS bytes.
std::string FtpClient::Impl::Wire(const std::string& name) const {
    return support.utf8 ? FromShiftJis(name).toUtf8().toStdString() : name;
}

// A name as the server sent it, back in Shift-JIS.
std::string FtpClient::Impl::Unwired(const std::string& name) const {
    return support.utf8
               ? ToShiftJis(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
               : name;
}

// Compares what the server holds under `name` with what was sent: the size (SIZE, in
// binary mode) and, where the server offers one, a hash.
void FtpClient::Impl::Check(const std::string& name, std::int64_t size, const QByteArray& hash,
                            PutResult& result) {
    result.Check = CheckResult::NotChecked;
    result.HashName.clear();
    if (!support.sizeRefused) {
        const Reply reply = control.Command("SIZE " + Wire(name));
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
    const Reply reply =
        control.Command(std::string(support.hashMethod->command) + " " + Wire(name));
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

// RNFR and RNTO. A 5xx reply (its explanation in `refusal`): FromRefused to RNFR (no such
// file, or, for the file just stored, no renaming here at all), Refused to RNTO (perhaps the
// file in the way), Impossible when the server does not know RNTO.
FtpClient::Impl::Renamed FtpClient::Impl::Rename(const std::string& from, const std::string& to,
                                                 std::string* refusal) {
    const Reply first = control.Command("RNFR " + Wire(from));
    if (first.Kind() == 5) {
        if (refusal != nullptr) {
            *refusal = Explained(first);
        }
        return Renamed::FromRefused;
    }
    if (first.code != 350) {
        Expect(first, 3);
    }
    const Reply second = control.Command("RNTO " + Wire(to));
    if (second.Kind() == 5) {
        if (refusal != nullptr) {
            *refusal = Explained(second);
        }
        return NotImplemented(second) ? Renamed::Impossible : Renamed::Refused;
    }
    Expect(second, 2);
    return Renamed::Done;
}

// The size the server reports for a file; nothing when there is no such file or the server
// does not answer sizes.
std::optional<std::int64_t> FtpClient::Impl::SizeOf(const std::string& name) {
    if (support.sizeRefused) {
        return std::nullopt;
    }
    // Servers answer SIZE in binary mode only, and Tidy may come before any transfer.
    data.RequireBinary();
    return SizeFrom(control.Command("SIZE " + Wire(name)));
}

// The size a reply to SIZE gives; nothing when there is no such file or the server does not
// answer sizes (then remembered).
std::optional<std::int64_t> FtpClient::Impl::SizeFrom(const Reply& reply) {
    if (reply.Kind() == 4) {
        Refuse(reply);
    }
    if (reply.Kind() == 5) {
        support.sizeRefused = NotImplemented(reply);
        return std::nullopt;
    }
    if (reply.code != 213) {
        throw ConnectionLost(reply.text);
    }
    return ParseSize(reply.text);
}

// After a rename the server said it made: the final name holds the size sent and the
// temporary name is gone. False when the server answers no sizes; throws when the rename
// did not happen.
bool FtpClient::Impl::Verify(const std::string& temporary, const std::string& remoteName,
                             std::int64_t size) {
    if (support.sizeRefused) {
        return false;
    }
    data.RequireBinary();
    const Reply placed = control.Command("SIZE " + Wire(remoteName));
    return Verified(remoteName, placed, control.Command("SIZE " + Wire(temporary)), size);
}

// Verify's judgement from the replies to SIZE of the final and the temporary name.
bool FtpClient::Impl::Verified(const std::string& remoteName, const Reply& placed,
                               const Reply& temporary, std::int64_t size) {
    const std::optional<std::int64_t> placedSize = SizeFrom(placed);
    if (support.sizeRefused) {
        return false;
    }
    if (placedSize != size || SizeFrom(temporary).has_value()) {
        Throw(Kind::Final, Message(TransferMessages::kRenameClaimed).arg(FromShiftJis(remoteName)));
    }
    return true;
}

// Rename and Verify in one round trip: RNFR, RNTO and the two SIZE commands go out together
// and their replies are read in order. Nothing is lost by sending them unseen: a refused
// RNFR makes the server refuse the RNTO after it, and SIZE changes nothing. `checked` says
// whether the sizes were compared (only for Done).
FtpClient::Impl::Renamed FtpClient::Impl::RenameAndCheck(const std::string& temporary,
                                                         const std::string& remoteName,
                                                         std::int64_t size, std::string* refusal,
                                                         bool* checked) {
    // Servers answer SIZE in binary mode only; this connection may have stored nothing yet.
    const bool sizes = !support.sizeRefused;
    if (sizes) {
        data.RequireBinary();
    }
    control.Send("RNFR " + Wire(temporary));
    control.Send("RNTO " + Wire(remoteName));
    if (sizes) {
        control.Send("SIZE " + Wire(remoteName));
        control.Send("SIZE " + Wire(temporary));
    }
    const Reply first = control.ReadReply();
    const Reply second = control.ReadReply();
    std::optional<Reply> placed;
    std::optional<Reply> left;
    if (sizes) {
        placed = control.ReadReply();
        left = control.ReadReply();
    }
    *checked = false;
    if (first.Kind() == 5) {
        *refusal = Explained(first);
        return Renamed::FromRefused;
    }
    if (first.code != 350) {
        Expect(first, 3);
    }
    if (second.Kind() == 5) {
        *refusal = Explained(second);
        return NotImplemented(second) ? Renamed::Impossible : Renamed::Refused;
    }
    Expect(second, 2);
    *checked = sizes && Verified(remoteName, *placed, *left, size);
    return Renamed::Done;
}

// DELE of a file we leave behind; whatever the server says, the failure that led here stays
// the one to report. True when the server removed it.
bool FtpClient::Impl::RemoveQuietly(const std::string& name) {
    if (!control.IsConnected()) {
        return false;
    }
    try {
        return control.Command("DELE " + Wire(name)).Kind() == 2;
    } catch (const ConnectionLost&) {
        CloseConnection();
    } catch (const UploadError&) {
    }
    return false;
}

PutResult FtpClient::Impl::Stage(LocalSource& source, const std::string& remoteName) {
    PutResult result;
    std::optional<QCryptographicHash> hash;
    if (support.hashMethod != nullptr) {
        hash.emplace(support.hashMethod->algorithm);
    }
    const std::string temporary = TemporaryName(remoteName);
    try {
        const std::int64_t sent =
            data.Transfer("STOR " + Wire(temporary), source, hash ? &*hash : nullptr);
        Check(temporary, sent, hash ? hash->result() : QByteArray(), result);
    } catch (const ConnectionLost&) {
        throw;  // no word can reach the server now; the next upload removes the file
    } catch (...) {
        RemoveQuietly(temporary);
        throw;
    }
    if (owner->OnProgress) {
        owner->OnProgress(source.Size());
    }
    return result;
}

PlaceResult FtpClient::Impl::Place(LocalSource& source, const std::string& remoteName) {
    PlaceResult result;
    const std::string temporary = TemporaryName(remoteName);
    if (!support.renameRefused) {
        std::string refusal;
        bool checked = false;
        Renamed renamed = RenameAndCheck(temporary, remoteName, source.Size(), &refusal, &checked);
        if (renamed == Renamed::Done) {
            result.Checked = checked;
            return result;
        }
        if (renamed == Renamed::Refused) {
            // Perhaps the server will not rename over the live file. It is moved aside, never
            // removed, until its successor stands in its place.
            const std::string aside = AsideName(remoteName);
            RemoveQuietly(aside);
            if (Rename(remoteName, aside, nullptr) != Renamed::Done) {
                // No live file, or it cannot be moved either: the refusal was the answer.
                throw UploadError(Kind::Final, refusal);
            }
            renamed = Rename(temporary, remoteName, &refusal);
            if (renamed != Renamed::Done) {
                Rename(aside, remoteName, nullptr);
                throw UploadError(Kind::Final, refusal);
            }
            RemoveQuietly(aside);
            result.MovedAside = true;
        } else if (renamed != Renamed::Done) {
            // A refused RNFR of the file just stored: this server will not rename here at
            // all, for this file or the next.
            support.renameRefused = true;
        }
        if (renamed == Renamed::Done) {
            result.Checked = Verify(temporary, remoteName, source.Size());
            return result;
        }
    }
    // The old file stays until the new one is stored over it; a cut connection leaves it
    // truncated, which the note says.
    Note(Message(TransferMessages::kFtpStoringInPlace).arg(FromShiftJis(remoteName)));
    RemoveQuietly(temporary);
    PutResult stored;
    source.Rewind();
    const std::int64_t sent = data.Transfer("STOR " + Wire(remoteName), source, nullptr);
    Check(remoteName, sent, QByteArray(), stored);
    result.Checked = stored.Check != CheckResult::NotChecked;
    result.StoredInPlace = true;
    return result;
}

Leftovers FtpClient::Impl::Tidy(const std::string& remoteName) {
    Leftovers found;
    found.PartRemoved = RemoveQuietly(TemporaryName(remoteName));
    // A copy moved aside is put back only where the live name is free, as far as SIZE tells.
    const std::string aside = AsideName(remoteName);
    if (!SizeOf(aside).has_value()) {
        return found;
    }
    if (SizeOf(remoteName).has_value()) {
        found.OldRemoved = RemoveQuietly(aside);
    } else {
        found.OldRestored = Rename(aside, remoteName, nullptr) == Renamed::Done;
    }
    return found;
}

// MLSD where the server offers it, else LIST, with the folder as the argument. MLSD says
// "no such folder" with 550, or 501 as RFC 3659 has it; LIST with 450 or 550.
std::optional<std::vector<RemoteEntry>> FtpClient::Impl::List(const std::string& folder) {
    std::vector<RemoteEntry> entries;
    bool listed = false;
    if (support.mlsd) {
        DataChannel::Received got =
            data.Receive(folder.empty() ? "MLSD" : "MLSD " + Wire(folder), kMaxListing);
        if (!got.refusal) {
            entries = ParseMlsd(got.bytes);
            listed = true;
        } else if (NotImplemented(*got.refusal)) {
            support.mlsd = false;
        } else if (got.refusal->code == 450 || got.refusal->code == 501 ||
                   got.refusal->code == 550) {
            return std::nullopt;
        } else {
            Refuse(*got.refusal);
        }
    }
    if (!listed) {
        // A leading '-' would make servers that pass LIST's argument to ls read the folder as
        // options; "./" keeps it a name.
        const std::string argument = folder.rfind('-', 0) == 0 ? "./" + folder : folder;
        DataChannel::Received got =
            data.Receive(folder.empty() ? "LIST" : "LIST " + Wire(argument), kMaxListing);
        if (got.refusal) {
            if (got.refusal->code == 450 || got.refusal->code == 550) {
                return std::nullopt;
            }
            Refuse(*got.refusal);
        }
        entries = ParseList(got.bytes);
    }
    for (RemoteEntry& entry : entries) {
        entry.Name = Unwired(entry.Name);
    }
    return entries;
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
        const Reply reply = d.control.Command("CWD " + d.Wire(folder));
        if (reply.Kind() == 5) {
            throw UploadError(
                Kind::Final,
                ToShiftJis(
                    Message(TransferMessages::kFtpNoFolder).arg(FromShiftJis(folder), QString())) +
                    reply.text);
        }
        Expect(reply, 2);
    });
}

void FtpClient::EnsureFolder(const std::string& folder) {
    Impl& d = *impl_;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(folder);
        const Reply reply = d.control.Command("MKD " + d.Wire(folder));
        if (reply.Kind() == 4) {
            Refuse(reply);
        }
    });
}

PutResult FtpClient::Stage(const std::string& localPath, const std::string& remoteName) {
    Impl& d = *impl_;
    PutResult result;
    d.Run([&] {
        d.RequireConnected();
        RequireFileName(remoteName);
        LocalSource source(localPath);
        result = d.Stage(source, remoteName);
    });
    return result;
}

PlaceResult FtpClient::Place(const std::string& localPath, const std::string& remoteName) {
    Impl& d = *impl_;
    PlaceResult result;
    d.Run([&] {
        d.RequireConnected();
        RequireFileName(remoteName);
        LocalSource source(localPath);
        result = d.Place(source, remoteName);
    });
    return result;
}

Leftovers FtpClient::Tidy(const std::string& remoteName) {
    Impl& d = *impl_;
    Leftovers result;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(remoteName);
        if (!remoteName.empty()) {
            result = d.Tidy(remoteName);
        }
    });
    return result;
}

void FtpClient::Upload(const std::string& localPath, const std::string& remoteName) {
    Impl& d = *impl_;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(remoteName);
        LocalSource source(localPath);
        d.data.Transfer("STOR " + d.Wire(remoteName), source, nullptr);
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

std::optional<std::vector<RemoteEntry>> FtpClient::ListFolder(const std::string& folder) {
    Impl& d = *impl_;
    std::optional<std::vector<RemoteEntry>> result;
    d.Run([&] {
        d.RequireConnected();
        RequireOneLine(folder);
        result = d.List(folder);
    });
    return result;
}

std::optional<std::string> FtpClient::Fetch(const std::string& remoteName, std::size_t maxBytes) {
    Impl& d = *impl_;
    std::optional<std::string> result;
    d.Run([&] {
        d.RequireConnected();
        RequireFileName(remoteName);
        DataChannel::Received got = d.data.Receive("RETR " + d.Wire(remoteName), maxBytes);
        if (!got.refusal) {
            result = std::move(got.bytes);
        } else if (got.refusal->code != 550) {
            Refuse(*got.refusal);
        }
    });
    return result;
}

void FtpClient::Remove(const std::string& remoteName) {
    Impl& d = *impl_;
    d.Run([&] {
        d.RequireConnected();
        RequireFileName(remoteName);
        Expect(d.control.Command("DELE " + d.Wire(remoteName)), 2);
    });
}

}  // namespace Sumirel
