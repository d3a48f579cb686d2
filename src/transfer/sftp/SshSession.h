#pragma once
// One SSH connection and its SFTP channel, and the blocking steps that make it: the TCP
// connection, the key exchange and the host key, the login, the SFTP channel. Every step runs
// on the thread of a blocking call (OffThreadCall.h) and reports a failure as Failure.

#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "transfer/UploadClient.h"
#include "transfer/sftp/HostKeyTrust.h"

namespace Sumirel::Sftp {

using Kind = UploadError::Kind;

// The name the messages give this client.
inline const QString kSftp = QStringLiteral("SFTP");

// An error raised on the call's thread; the waiting thread turns it into an UploadError (the
// Shift-JIS conversion stays on that one thread).
struct Failure {
    Kind kind;
    QString message;
};

[[noreturn]] void Fail(Kind kind, const QString& message);

QString Text(const std::string& shiftJis);
QString SystemReason(int error);

// One SSH connection and its SFTP channel. Shared by the client and the call running on it,
// so a call that outlives its wait still finds everything it uses.
struct Connection {
    ssh_session session = nullptr;
    sftp_session sftp = nullptr;
    // The socket, connected by us and given to libssh, which closes it only after an error.
    int socketFd = -1;
    // A duplicate of it, so that shutting it down from the waiting thread ends any blocking
    // call at once, whatever libssh does with its own descriptor meanwhile.
    int interruptFd = -1;
    std::mutex fdMutex;
    std::atomic<bool> interrupted{false};
    std::atomic<std::uint64_t> activity{0};
    std::atomic<std::int64_t> sent{0};
    bool posixRename = false;
    bool movedAside = false;       // the last file's old one was moved aside, then removed
    bool passwordRefused = false;  // the login's password was refused before another way worked
    std::string home;
    std::string current;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { Close(); }

    void Interrupt() {
        interrupted = true;
        const std::lock_guard lock(fdMutex);
        if (interruptFd >= 0) {
            ::shutdown(interruptFd, SHUT_RDWR);
        }
    }

    void Close() {
        if (sftp != nullptr) {
            sftp_free(sftp);
            sftp = nullptr;
        }
        if (session != nullptr) {
            if (Alive()) {
                ssh_disconnect(session);
            }
            ssh_free(session);
            session = nullptr;
        }
        const std::lock_guard lock(fdMutex);
        // Only a descriptor that still names our socket is ours to close: libssh may have
        // closed it, and the number may be another file's by now.
        if (socketFd >= 0 && interruptFd >= 0 && SameSocket(socketFd, interruptFd)) {
            ::close(socketFd);
        }
        socketFd = -1;
        if (interruptFd >= 0) {
            ::close(interruptFd);
            interruptFd = -1;
        }
    }

    static bool SameSocket(int a, int b) {
        struct stat statusA {};
        struct stat statusB {};
        return ::fstat(a, &statusA) == 0 && ::fstat(b, &statusB) == 0 &&
               statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
    }

    bool Alive() const {
        return !interrupted && session != nullptr && ssh_is_connected(session) != 0;
    }

    QString SshReason() const {
        return session != nullptr ? QString::fromLocal8Bit(ssh_get_error(session)) : QString();
    }
};

// The connection ended: a Transient failure with libssh's reason.
[[noreturn]] void FailLost(const Connection& c);
// An SFTP request failed: Final when the server refused it, Transient when the connection is
// gone.
[[noreturn]] void FailRequest(const Connection& c, const QString& what);
// The same for a request whose status (SSH_FX_...) and reason came otherwise than through
// libssh.
[[noreturn]] void FailStatus(const Connection& c, const QString& what, int status,
                             const QString& detail);

struct HostKey {
    std::string fingerprint;
    std::string type;
    KnownHostsVerdict verdict = KnownHostsVerdict::Unknown;
};

// Connects and completes the key exchange; sends nothing that names the user.
HostKey OpenAndReadKey(Connection& c, const ConnectionOptions& options, int port);
// Logs in; the text names the method that worked. With `encryptedKey` given and no password,
// a login that found only an encrypted default key returns an empty text with that key's
// path there, for its passphrase to be asked.
QString Authenticate(Connection& c, const ConnectionOptions& options,
                     std::string* encryptedKey = nullptr);

enum class KeyLogin { WrongPassphrase, Refused, LoggedIn };
// Logs in with the key file at `path`, opened with `passphrase`.
KeyLogin LogInWithKey(Connection& c, const std::string& path, const std::string& passphrase);
// Opens the SFTP channel and learns the login folder.
void OpenSftp(Connection& c);

}  // namespace Sumirel::Sftp
