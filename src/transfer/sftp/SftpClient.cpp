/*
 * Implements SftpClient by passing each blocking step to Impl::Run. Run hands a lambda to
 * RunOffThread with the connection's activity counter, then turns a Failure, a std::exception, a
 * stall, a tick error or a Disconnect made meanwhile into UploadError. The lambdas capture the
 * Connection and every result holder by shared_ptr and get names already converted to UTF-8,
 * because an abandoned call can outlive the method that started it. Connect reads and settles the
 * host key, then authenticates and opens SFTP in one run, and may fall back to asking for a key's
 * passphrase. File operations first go through Ready or Connected, which refuse before any request
 * is sent.
 */
#include "transfer/sftp/SftpClient.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>

#include "platform/qt/ShiftJisCodec.h"
#include "transfer/LocalSource.h"
#include "transfer/ServerChecks.h"
#include "transfer/TransferFacts.h"
#include "transfer/TransferMessages.h"
#include "transfer/sftp/HostKeyTrust.h"
#include "transfer/sftp/OffThreadCall.h"
#include "transfer/sftp/SftpFiles.h"
#include "transfer/sftp/SshSession.h"

// The client over the blocking steps of SshSession and SftpFiles: each runs off this thread
// while this one waits, and its failure becomes an UploadError here.

namespace Sumirel {

namespace {

using namespace std::chrono_literals;
using namespace Sftp;
using TransferMessages::Message;

// Closing is a courtesy: the connection is dropped after this long whatever the server does.
constexpr std::chrono::milliseconds kCloseLimit = 5s;

// Names travel as UTF-8, the norm of SFTP servers; the settings hold Shift-JIS.
std::string OnTheWire(const std::string& shiftJis) {
    // Text decodes the Shift-JIS name into a QString, which is then encoded as UTF-8.
    return Text(shiftJis).toUtf8().toStdString();
}

}  // namespace

// Holds the single current connection, plus the busy flag that stops a second Run from starting
// while a handler runs inside a wait.
struct SftpClient::Impl {
    explicit Impl(SftpClient& client) : self(client) {}

    SftpClient& self;
    std::shared_ptr<Connection> connection;
    bool busy = false;
    bool disconnectRequested = false;

    // Runs `call` off this thread on `c` and waits; a failure becomes an UploadError, and a
    // lost or stalled connection is dropped.
    void Run(const std::shared_ptr<Connection>& c, const std::function<void()>& call,
             const std::function<void()>& tick = {},
             std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        // A handler running in the nested loop may call back into the client; such a nested Run is
        // refused before it touches the connection.
        if (busy) {
            throw UploadError(Kind::Final,
                              ToShiftJis(Message(TransferMessages::kReentered).arg(kSftp)));
        }
        busy = true;
        // Reset here, so that a Disconnect aimed at an earlier wait does not fail this one.
        disconnectRequested = false;
        std::exception_ptr tickError;
        OffThreadWait wait;
        wait.stallLimit = limit.value_or(self.Options.StallLimit);
        wait.interrupt = [c] { c->Interrupt(); };
        // tick runs on this thread during the wait. The first exception it throws is kept,
        // interrupts the connection and silences later ticks.
        wait.tick = [&] {
            if (!tick || tickError) {
                return;
            }
            try {
                tick();
            } catch (...) {
                tickError = std::current_exception();
                c->Interrupt();
            }
        };
        OffThreadEnd end = OffThreadEnd::Done;
        std::optional<UploadError> error;
        try {
            // call and c are captured by copy, so an abandoned thread keeps its own function and
            // connection alive.
            end = RunOffThread([c, call] { call(); }, c->activity, wait);
        } catch (const Failure& failure) {
            error.emplace(failure.kind, ToShiftJis(failure.message));
        } catch (const std::exception& other) {
            error.emplace(Kind::Final, other.what());
        }
        // Cleared before any of the throws below, so a failed run never leaves the client locked.
        // The checks below run in order: tick error, then Disconnect, then stall, then the call's
        // own error, so either of the first two hides whatever the interrupted call threw.
        busy = false;
        if (tickError) {
            Drop(c);
            std::rethrow_exception(tickError);
        }
        if (disconnectRequested) {
            Drop(c);
            throw UploadError(
                Kind::Transient,
                ToShiftJis(Message(TransferMessages::kDisconnectedMidway).arg(kSftp)));
        }
        if (end != OffThreadEnd::Done) {
            Drop(c);
            throw UploadError(
                Kind::Transient,
                ToShiftJis(
                    Message(TransferMessages::kStalled)
                        .arg(kSftp)
                        .arg(std::chrono::ceil<std::chrono::seconds>(wait.stallLimit).count())));
        }
        if (error) {
            // A Final failure on a live connection keeps it, so later requests can still use it. A
            // Transient failure, or a connection that has died, is dropped.
            if (error->GetKind() != Kind::Final || !c->Alive()) {
                Drop(c);
            }
            throw *error;
        }
    }

    void Drop(const std::shared_ptr<Connection>& c) {
        c->Interrupt();
        // Only the connection this run used is cleared, so an older one never discards a newer one
        // that replaced it.
        if (connection == c) {
            connection.reset();
        }
    }

    void Close() {
        // The connection is moved out first, so the Drop inside Run finds nothing left to clear,
        // and a second Close returns at once.
        const std::shared_ptr<Connection> c = std::move(connection);
        if (c == nullptr) {
            return;
        }
        try {
            Run(
                c, [c] { c->Close(); }, {}, std::min(kCloseLimit, self.Options.StallLimit));
        } catch (const UploadError&) {
            // Closing is best effort; the connection is gone either way.
        }
    }

    // Connects and reads the host key; the connection is kept as `connection`.
    ServerIdentity Open() {
        if (busy) {
            throw UploadError(Kind::Final,
                              ToShiftJis(Message(TransferMessages::kReentered).arg(kSftp)));
        }
        // Anything thrown here comes before Close, so a bad port leaves the present connection as
        // it is.
        const int port = CheckedServerPort(self.Options, kSshPort, "SFTP");
        Close();
        auto c = std::make_shared<Connection>();
        // Stored before Run, so a Disconnect during the wait interrupts this new connection.
        connection = c;
        auto key = std::make_shared<HostKey>();
        const ConnectionOptions options = self.Options;
        Run(c, [c, key, options, port] { *key = OpenAndReadKey(*c, options, port); });

        ServerIdentity identity;
        identity.Fingerprint = key->fingerprint;
        QString where = Text(options.Host);
        if (port != kSshPort) {
            where += Message(TransferMessages::kSshPortSuffix).arg(port);
        }
        identity.Description = ToShiftJis(Message(TransferMessages::kSshHostKeyDescription)
                                              .arg(where, QString::fromUtf8(key->type)));
        const TrustDecision decision =
            DecideHostKeyTrust(key->verdict, key->fingerprint, options.Fingerprint);
        // Ask leaves both Changed and Trusted false, and Connect's SettleTrust turns that into a
        // question.
        identity.Changed = decision == TrustDecision::Refuse;
        identity.Trusted = decision == TrustDecision::Accept;
        return identity;
    }

    // After a login that found only an encrypted default key: asks for its passphrase (again
    // when one did not open it, three times at most) and logs in with it; the method's name.
    QString LogInWithPassphrase(const std::string& keyPath) {
        constexpr int kAsks = 3;
        // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole path is
        // used; "/home/u/.ssh/id_rsa" gives "id_rsa".
        const QString name = Text(keyPath.substr(keyPath.rfind('/') + 1));
        for (int ask = 0; ask < kAsks; ++ask) {
            std::optional<std::string> passphrase;
            try {
                passphrase = self.OnKeyPassphrase(keyPath, ask > 0);
            } catch (...) {
                // An exception from the handler closes the half-logged-in connection before it
                // propagates.
                Close();
                throw;
            }
            // Read again because a handler may have disconnected while it was asking.
            const std::shared_ptr<Connection> c = connection;
            if (!passphrase.has_value() || c == nullptr) {
                Close();
                throw UploadError(
                    Kind::Final,
                    ToShiftJis(Message(TransferMessages::kSshNoPassphraseGiven).arg(name)));
            }
            auto outcome = std::make_shared<KeyLogin>(KeyLogin::WrongPassphrase);
            // The key login and the opening of SFTP share one run, so a successful passphrase
            // leaves the client ready.
            Run(c, [c, outcome, keyPath, secret = *passphrase] {
                *outcome = LogInWithKey(*c, keyPath, secret);
                if (*outcome == KeyLogin::LoggedIn) {
                    OpenSftp(*c);
                }
            });
            if (*outcome == KeyLogin::LoggedIn) {
                return Message(TransferMessages::kSshKeyWithPassphrase).arg(name);
            }
            // Refused ends at once; WrongPassphrase goes round again, up to three asks.
            if (*outcome == KeyLogin::Refused) {
                Close();
                throw UploadError(Kind::Final,
                                  ToShiftJis(Message(TransferMessages::kSshKeyRefused)
                                                 .arg(Text(self.Options.UserID), name)));
            }
        }
        Close();
        throw UploadError(Kind::Final,
                          ToShiftJis(Message(TransferMessages::kSshWrongPassphrase).arg(name)));
    }

    // The connection, ready for a request; throws UploadError.
    std::shared_ptr<Sftp::Connection> Connected() const;
    // The connection, ready for a request about `remoteName`; throws UploadError.
    std::shared_ptr<Sftp::Connection> Ready(const std::string& remoteName) const;

    void Note(const QString& text) const {
        if (self.OnNote) {
            self.OnNote(ToShiftJis(text));
        }
    }
};

// Impl keeps a reference to the client, so it always reads the Options and handlers set on the
// client.
SftpClient::SftpClient() : impl_(std::make_unique<Impl>(*this)) {}

SftpClient::~SftpClient() {
    if (impl_->connection != nullptr) {
        // Only interrupts and does not wait, so destruction never blocks on the server; a call
        // still running keeps its own shared connection.
        impl_->connection->Interrupt();
    }
}

void SftpClient::Connect() {
    const ServerIdentity identity = impl_->Open();
    try {
        const QString host = Text(Options.Host);
        const QString fingerprint = QString::fromUtf8(identity.Fingerprint);
        SettleTrust(
            identity, OnUntrustedIdentity,
            {ToShiftJis(Message(TransferMessages::kSshHostKeyChanged).arg(host, fingerprint)),
             ToShiftJis(Message(TransferMessages::kSshHostKeyUntrusted).arg(host, fingerprint))});
    } catch (...) {
        // A refusal or a handler's exception in SettleTrust closes the connection before it
        // propagates.
        impl_->Close();
        throw;
    }
    const std::shared_ptr<Connection> c = impl_->connection;
    if (c == nullptr) {  // a handler disconnected while the question was open
        throw UploadError(Kind::Transient,
                          ToShiftJis(Message(TransferMessages::kDisconnectedMidway).arg(kSftp)));
    }
    auto method = std::make_shared<QString>();
    auto encryptedKey = std::make_shared<std::string>();
    const ConnectionOptions options = Options;
    const bool askPassphrase = static_cast<bool>(OnKeyPassphrase);
    // encryptedKey is passed only when a passphrase handler exists. An empty method then means the
    // login is finished by LogInWithPassphrase, using the key path left in encryptedKey.
    impl_->Run(c, [c, method, encryptedKey, options, askPassphrase] {
        *method = Authenticate(*c, options, askPassphrase ? encryptedKey.get() : nullptr);
        if (!method->isEmpty()) {
            OpenSftp(*c);
        }
    });
    if (method->isEmpty()) {
        *method = impl_->LogInWithPassphrase(*encryptedKey);
    }
    impl_->Note(Message(TransferMessages::kSftpLoggedIn).arg(*method));
    // Set during authentication, and read only after a successful login.
    if (c->passwordRefused) {
        impl_->Note(Message(TransferMessages::kSshKeyAfterRefusedPassword).arg(*method));
    }
}

ServerIdentity SftpClient::FetchIdentity() {
    // Opens only to read the host key, then closes; the identity is returned without being
    // settled.
    ServerIdentity identity = impl_->Open();
    impl_->Close();
    return identity;
}

void SftpClient::ChangeDir(const std::string& folder) {
    const std::shared_ptr<Connection> c = impl_->connection;
    if (c == nullptr || c->sftp == nullptr) {
        throw UploadError(Kind::Transient,
                          ToShiftJis(Message(TransferMessages::kNotConnected).arg(kSftp)));
    }
    // Checked before the empty case: a NUL would cut the name short when it is handed on as a C
    // string.
    if (folder.find('\0') != std::string::npos) {
        throw UploadError(Kind::Final, ToShiftJis(Message(TransferMessages::kSftpFolderHasNul)));
    }
    // An empty folder means staying where the connection is; no request is sent.
    if (folder.empty()) {
        return;
    }
    impl_->Run(c, [c, folder = OnTheWire(folder)] { ChangeFolder(*c, folder); });
}

std::shared_ptr<Sftp::Connection> SftpClient::Impl::Connected() const {
    const std::shared_ptr<Connection> c = connection;
    if (c == nullptr || c->sftp == nullptr) {
        throw UploadError(Kind::Transient,
                          ToShiftJis(Message(TransferMessages::kNotConnected).arg(kSftp)));
    }
    return c;
}

std::shared_ptr<Sftp::Connection> SftpClient::Impl::Ready(const std::string& remoteName) const {
    const std::shared_ptr<Connection> c = Connected();
    if (HasBadName(remoteName)) {
        throw UploadError(
            Kind::Final,
            ToShiftJis(Message(TransferMessages::kSftpBadRemoteName).arg(Text(remoteName))));
    }
    return c;
}

void SftpClient::EnsureFolder(const std::string& folder) {
    const std::shared_ptr<Connection> c = impl_->Ready(folder);
    impl_->Run(c, [c, name = OnTheWire(folder), folder] { MakeFolder(*c, name, folder); });
}

PutResult SftpClient::Stage(const std::string& localPath, const std::string& remoteName) {
    const std::shared_ptr<Connection> c = impl_->Ready(remoteName);
    auto local = std::make_shared<LocalSource>(localPath);

    // The worker writes sent and the tick reads it on this thread, so it must start from zero for
    // each file.
    c->sent = 0;
    std::int64_t reported = 0;
    const auto report = [&] {
        const std::int64_t sent = c->sent;
        // The whole size is reported once, after the check.
        if (OnProgress && sent != reported && sent < local->Size()) {
            reported = sent;
            OnProgress(sent);
        }
    };
    impl_->Run(
        c,
        [c, local, localPath, name = OnTheWire(remoteName), remoteName] {
            StageFile(*c, *local, localPath, name, remoteName);
        },
        report);
    if (OnProgress) {
        OnProgress(local->Size());
    }
    PutResult result;
    result.Check = CheckResult::Size;
    return result;
}

PlaceResult SftpClient::Place(const std::string& localPath, const std::string& remoteName) {
    const std::shared_ptr<Connection> c = impl_->Ready(remoteName);
    // The local size is read here on this thread, and PlaceFile checks the remote size against it.
    const std::int64_t size = LocalSource(localPath).Size();
    // Reset, so that MovedAside describes only this placement.
    c->movedAside = false;
    impl_->Run(c, [c, size, name = OnTheWire(remoteName), remoteName] {
        PlaceFile(*c, size, name, remoteName);
    });
    PlaceResult result;
    result.Checked = true;
    result.MovedAside = c->movedAside;
    return result;
}

Leftovers SftpClient::Tidy(const std::string& remoteName) {
    const std::shared_ptr<Connection> c = impl_->Ready(remoteName);
    auto found = std::make_shared<Leftovers>();
    impl_->Run(c, [c, found, name = OnTheWire(remoteName)] { *found = TidyFile(*c, name); });
    return *found;
}

void SftpClient::Disconnect() {
    if (impl_->busy) {
        // During a wait this only flags and interrupts. Run then drops the connection and throws
        // Transient when the call returns.
        impl_->disconnectRequested = true;
        if (impl_->connection != nullptr) {
            impl_->connection->Interrupt();
        }
        return;
    }
    impl_->Close();
}

bool SftpClient::IsConnected() const {
    const std::shared_ptr<Connection>& c = impl_->connection;
    // An interrupted connection counts as not connected even before it is dropped.
    return c != nullptr && c->sftp != nullptr && !c->interrupted;
}

std::string SftpClient::CurrentFolder() const {
    return IsConnected() ? impl_->connection->current : std::string();
}

std::optional<std::vector<RemoteEntry>> SftpClient::ListFolder(const std::string& folder) {
    const std::shared_ptr<Connection> c =
        folder.empty() ? impl_->Connected() : impl_->Ready(folder);
    auto entries = std::make_shared<std::optional<std::vector<RemoteEntry>>>();
    impl_->Run(c, [c, entries, name = OnTheWire(folder), folder] {
        *entries = ListEntries(*c, name, folder);
    });
    if (entries->has_value()) {
        // Names are converted back to Shift-JIS on this thread after the run. nullopt, meaning no
        // complete listing, passes through unchanged.
        for (RemoteEntry& entry : **entries) {
            entry.Name = ToShiftJis(QString::fromUtf8(entry.Name));
        }
    }
    return std::move(*entries);
}

std::optional<std::string> SftpClient::Fetch(const std::string& remoteName, std::size_t maxBytes) {
    const std::shared_ptr<Connection> c = impl_->Ready(remoteName);
    auto bytes = std::make_shared<std::optional<std::string>>();
    // nullopt comes back when the server has no such file; other failures throw.
    impl_->Run(c, [c, bytes, name = OnTheWire(remoteName), remoteName, maxBytes] {
        *bytes = FetchFile(*c, name, remoteName, maxBytes);
    });
    return std::move(*bytes);
}

void SftpClient::Remove(const std::string& remoteName) {
    const std::shared_ptr<Connection> c = impl_->Ready(remoteName);
    impl_->Run(c,
               [c, name = OnTheWire(remoteName), remoteName] { RemoveFile(*c, name, remoteName); });
}

}  // namespace Sumirel
