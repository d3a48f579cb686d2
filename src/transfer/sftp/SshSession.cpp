/*
 * Builds one SSH connection and its SFTP channel in stages, and turns every failure into a thrown
 * Failure whose Kind separates a lost connection (Transient), a refusal (Final) and an unreadable
 * host key (Trust). ConnectSocket makes the TCP connection itself, so that the Connection holds
 * the socket and a duplicate that Interrupt can shut down from another thread. OpenAndReadKey
 * hands that socket to libssh, runs the key exchange and checks the host key against known_hosts.
 * Authenticate then tries login methods in a fixed order, and OpenSftp starts the channel last.
 * Each stage uses the session that the stage before it set up, so they must run in that order.
 * activity is raised after each stage that got further.
 */
#include "transfer/sftp/SshSession.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/qt/ShiftJisCodec.h"
#include "transfer/TransferMessages.h"

namespace Sumirel::Sftp {

namespace {

using namespace std::chrono_literals;
using TransferMessages::Message;

// The order in which default keys are tried, both for login and for finding an encrypted key, so
// the first usable name in this list wins.
constexpr std::array<const char*, 3> kDefaultKeys = {"id_ed25519", "id_ecdsa", "id_rsa"};
// Rounds of keyboard-interactive questions answered before giving up on that method.
constexpr int kMaxInteractiveRounds = 8;

}  // namespace

void Fail(Kind kind, const QString& message) {
    throw Failure{kind, message};
}

QString Text(const std::string& shiftJis) {
    return FromShiftJis(shiftJis);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// libssh's reason is added only when it has one, so the message never ends in empty brackets.
void FailLost(const Connection& c) {
    QString message = Message(TransferMessages::kConnectionLost).arg(kSftp);
    if (const QString reason = c.SshReason(); !reason.isEmpty()) {
        message += QStringLiteral(" (%1)").arg(reason);
    }
    Fail(Kind::Transient, message);
}

// Without an SFTP session there is no status to read, so SSH_FX_OK is passed, and FailStatus
// reports that as a lost connection.
void FailRequest(const Connection& c, const QString& what) {
    FailStatus(c, what, c.sftp != nullptr ? sftp_get_error(c.sftp) : SSH_FX_OK, c.SshReason());
}

void FailStatus(const Connection& c, const QString& what, int status, const QString& detail) {
    // A dead connection, or a status that names no refusal by the server, is reported as a
    // Transient loss so that it can be retried. FailLost throws, so the switch below sees only
    // real refusals on a live connection.
    if (!c.Alive() || status == SSH_FX_OK || status == SSH_FX_NO_CONNECTION ||
        status == SSH_FX_CONNECTION_LOST) {
        FailLost(c);
    }
    QString reason;
    switch (status) {
        case SSH_FX_NO_SUCH_FILE:
            reason = Message(TransferMessages::kSftpNoSuchFile);
            break;
        case SSH_FX_PERMISSION_DENIED:
            reason = Message(TransferMessages::kSftpPermissionDenied);
            break;
        case SSH_FX_OP_UNSUPPORTED:
            reason = Message(TransferMessages::kSftpUnsupported);
            break;
        default:
            reason = Message(TransferMessages::kSftpFailed);
            break;
    }
    // Fail throws, so the form with brackets is reached only when a detail was given.
    if (detail.isEmpty()) {
        Fail(Kind::Final, QStringLiteral("%1: %2").arg(what, reason));
    }
    Fail(Kind::Final, QStringLiteral("%1: %2 (%3)").arg(what, reason, detail));
}

// HOME wins unless it is unset or empty; the password database comes next, and a relative ".ssh"
// in the current folder comes last.
std::string HomeSshFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.ssh";
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) {
        return std::string(entry->pw_dir) + "/.ssh";
    }
    return ".ssh";
}

// A TCP connection to the server, made here so that its socket is ours to shut down; a
// pending connect gives up when the connection is interrupted.
int ConnectSocket(Connection& c, const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        Fail(Kind::Final, Message(TransferMessages::kSftpHostNotFound)
                              .arg(Text(host), QString::fromLocal8Bit(::gai_strerror(rc))));
    }
    // Stays ECONNREFUSED only when no address led to an attempt.
    int lastError = ECONNREFUSED;
    int fd = -1;
    // The loop stops at the first address whose socket connects, leaving fd at 0 or above.
    for (const addrinfo* address = found; address != nullptr && fd < 0;
         address = address->ai_next) {
        // A non-blocking socket makes connect return EINPROGRESS, so the wait below can check for
        // an interruption every 100 ms instead of blocking inside connect.
        fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            // A poll that times out leaves error at EINPROGRESS and the loop waits again. Once the
            // socket is writable, SO_ERROR holds the outcome: 0 means connected, anything else
            // means this address failed. Either way the loop ends.
            while (error == EINPROGRESS && !c.interrupted) {
                pollfd waiting{fd, POLLOUT, 0};
                if (::poll(&waiting, 1, 100) > 0) {
                    socklen_t length = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                }
            }
            // An interruption overrides the outcome, so even a socket that connected at that
            // moment is closed.
            if (c.interrupted) {
                error = ECANCELED;
            }
        }
        if (error != 0) {
            lastError = error;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    // The error of the last failed address is the one reported, e.g. ECONNREFUSED when nothing
    // listens on any address.
    if (fd < 0) {
        Fail(Kind::Transient, Message(TransferMessages::kSftpCannotConnect)
                                  .arg(Text(host))
                                  .arg(port)
                                  .arg(SystemReason(lastError)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Many requests wait for their answers one by one: small segments must not wait for acks.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

HostKey OpenAndReadKey(Connection& c, const ConnectionOptions& options, int port) {
    c.session = ssh_new();
    if (c.session == nullptr) {
        Fail(Kind::Final, Message(TransferMessages::kSshCannotPrepare));
    }
    const std::string folder = options.SshFolder.empty() ? HomeSshFolder() : options.SshFolder;
    const std::string knownHosts = folder + "/known_hosts";
    // Leaves ssh_config files unread, so host, port and keys come from the options alone.
    const bool processConfig = false;
    const unsigned int portNumber = static_cast<unsigned int>(port);
    // libssh's own bound on a blocking call, beyond our stall limit so that ours speaks first.
    const long timeoutSeconds =
        static_cast<long>(std::chrono::ceil<std::chrono::seconds>(options.StallLimit + 5s).count());
    ssh_options_set(c.session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    ssh_options_set(c.session, SSH_OPTIONS_HOST, options.Host.c_str());
    ssh_options_set(c.session, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(c.session, SSH_OPTIONS_SSH_DIR, folder.c_str());
    ssh_options_set(c.session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    if (!options.SshFolder.empty()) {
        // A folder of its own (tests, a portable set-up) stands alone.
        const std::string global = folder + "/ssh_known_hosts";
        // A global known-hosts file inside the same folder, so no file outside it is consulted.
        ssh_options_set(c.session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, global.c_str());
    }
    // With a StallLimit of 30 s the bound is ceil(35 s) = 35; a StallLimit of 2.5 s gives ceil(7.5
    // s) = 8.
    ssh_options_set(c.session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);

    socket_t fd = ConnectSocket(c, options.Host, port);
    {
        // Set under fdMutex because Interrupt reads interruptFd from the waiting thread.
        const std::lock_guard lock(c.fdMutex);
        c.socketFd = fd;
        c.interruptFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    // An Interrupt that came before interruptFd was set shut nothing down, so the flag is checked
    // again before libssh starts blocking on the socket.
    if (c.interrupted) {
        Fail(Kind::Transient, Message(TransferMessages::kDisconnectedMidway).arg(kSftp));
    }
    ssh_options_set(c.session, SSH_OPTIONS_FD, &fd);
    // ssh_connect runs the key exchange over the socket connected above.
    if (ssh_connect(c.session) != SSH_OK) {
        Fail(Kind::Transient,
             Message(TransferMessages::kSshCannotEstablish).arg(Text(options.Host), c.SshReason()));
    }
    c.activity++;

    ssh_key key = nullptr;
    // A session that finished the key exchange but yields no key is treated as lost.
    if (ssh_get_server_publickey(c.session, &key) != SSH_OK) {
        FailLost(c);
    }
    HostKey result;
    unsigned char* hash = nullptr;
    std::size_t hashLength = 0;
    // The SHA256 hash is formatted as text by libssh, and each buffer is freed with its own libssh
    // call. If either step fails, fingerprint stays empty.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
        if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength)) {
            result.fingerprint = text;
            ssh_string_free_char(text);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    if (const char* type = ssh_key_type_to_char(ssh_key_type(key))) {
        result.type = type;
    }
    ssh_key_free(key);
    // Without a fingerprint the key cannot be compared with a pinned one, so this is a Trust
    // failure rather than a connection failure.
    if (result.fingerprint.empty()) {
        Fail(Kind::Trust, Message(TransferMessages::kSshHostKeyUnreadable).arg(Text(options.Host)));
    }
    // Any other answer, such as an unknown host, a missing known_hosts file or an error while
    // reading it, becomes Unknown and is left for the caller to decide.
    switch (ssh_session_is_known_server(c.session)) {
        case SSH_KNOWN_HOSTS_OK:
            result.verdict = KnownHostsVerdict::Match;
            break;
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER:  // known with a key of another type only
            result.verdict = KnownHostsVerdict::Changed;
            break;
        default:
            result.verdict = KnownHostsVerdict::Unknown;
            break;
    }
    return result;
}

// Refuses to ask for a passphrase: a key that needs one we do not have is skipped.
int NoPassphrase(const char*, char*, std::size_t, int, int, void*) {
    return -1;
}

// The outcome of one method; an error of the connection itself ends the login.
bool Succeeded(const Connection& c, int rc) {
    // SSH_AUTH_DENIED, SSH_AUTH_PARTIAL and SSH_AUTH_INFO all count as "not logged in", so the
    // caller moves on to the next method.
    if (rc == SSH_AUTH_ERROR) {
        FailLost(c);
    }
    return rc == SSH_AUTH_SUCCESS;
}

// Each round answers every prompt and resubmits. After 8 rounds that still end in SSH_AUTH_INFO,
// Succeeded counts the method as failed.
bool KeyboardInteractive(Connection& c, const std::string& password) {
    int rc = ssh_userauth_kbdint(c.session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxInteractiveRounds; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(c.session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(c.session, static_cast<unsigned int>(i), &echo);
            // Hidden prompts ask for the password; anything shown as typed is not ours.
            ssh_userauth_kbdint_setanswer(c.session, static_cast<unsigned int>(i),
                                          echo != 0 ? "" : password.c_str());
        }
        rc = ssh_userauth_kbdint(c.session, nullptr, nullptr);
    }
    return Succeeded(c, rc);
}

// A key that is missing, unreadable or cannot be opened returns false before the server is asked
// anything. A non-empty password also serves as the key's passphrase.
bool DefaultKey(Connection& c, const std::string& path, const std::string& passphrase) {
    if (::access(path.c_str(), R_OK) != 0) {
        return false;
    }
    ssh_key key = nullptr;
    // An empty passphrase is passed as nullptr, so an encrypted key fails at once through
    // NoPassphrase.
    if (ssh_pki_import_privkey_file(path.c_str(), passphrase.empty() ? nullptr : passphrase.c_str(),
                                    NoPassphrase, nullptr, &key) != SSH_OK) {
        return false;
    }
    const int rc = ssh_userauth_publickey(c.session, nullptr, key);
    ssh_key_free(key);
    return Succeeded(c, rc);
}

// The first default key that is there but cannot be read without a passphrase; empty when
// there is none.
std::string EncryptedDefaultKey(const std::string& folder) {
    // A key that opens without a passphrase is skipped, since the login loop already offered it.
    // Any other key that fails to open is returned, whether it is encrypted or damaged.
    for (const char* name : kDefaultKeys) {
        const std::string path = folder + "/" + name;
        if (::access(path.c_str(), R_OK) != 0) {
            continue;
        }
        ssh_key key = nullptr;
        if (ssh_pki_import_privkey_file(path.c_str(), nullptr, NoPassphrase, nullptr, &key) ==
            SSH_OK) {
            ssh_key_free(key);
            continue;
        }
        return path;
    }
    return {};
}

// Every failure to open the file is reported as WrongPassphrase, including a missing or damaged
// file.
KeyLogin LogInWithKey(Connection& c, const std::string& path, const std::string& passphrase) {
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(path.c_str(), passphrase.c_str(), NoPassphrase, nullptr,
                                    &key) != SSH_OK) {
        return KeyLogin::WrongPassphrase;
    }
    const int rc = ssh_userauth_publickey(c.session, nullptr, key);
    ssh_key_free(key);
    return Succeeded(c, rc) ? KeyLogin::LoggedIn : KeyLogin::Refused;
}

// The order is: none; then, with a password, the password and keyboard-interactive methods;
// without one, the agent; then the default keys, with the password as their passphrase.
QString Authenticate(Connection& c, const ConnectionOptions& options, std::string* encryptedKey) {
    ssh_options_set(c.session, SSH_OPTIONS_USER, options.UserID.c_str());
    // Success of "none" means the server asks for no login at all.
    if (Succeeded(c, ssh_userauth_none(c.session, nullptr))) {
        return Message(TransferMessages::kSshNoAuthentication);
    }
    c.activity++;
    // Read after the "none" attempt, whose refusal is where the server lists the methods it
    // accepts.
    const int methods = ssh_userauth_list(c.session, nullptr);
    const std::string& password = options.Password;
    if (!password.empty()) {
        if ((methods & SSH_AUTH_METHOD_PASSWORD) != 0 &&
            Succeeded(c, ssh_userauth_password(c.session, nullptr, password.c_str()))) {
            return Message(TransferMessages::kSshPassword);
        }
        if ((methods & SSH_AUTH_METHOD_INTERACTIVE) != 0 && KeyboardInteractive(c, password)) {
            return Message(TransferMessages::kSshKeyboardInteractive);
        }
    } else if ((methods & SSH_AUTH_METHOD_PUBLICKEY) != 0 &&
               Succeeded(c, ssh_userauth_agent(c.session, nullptr))) {
        // The agent is tried only when no password is set.
        return Message(TransferMessages::kSshAgentKey);
    }
    c.activity++;
    if ((methods & SSH_AUTH_METHOD_PUBLICKEY) != 0) {
        const std::string folder = options.SshFolder.empty() ? HomeSshFolder() : options.SshFolder;
        for (const char* name : kDefaultKeys) {
            if (DefaultKey(c, folder + "/" + name, password)) {
                // Set whenever a password was given but a key is what logged in.
                c.passwordRefused = !password.empty();
                return Message(TransferMessages::kSshDefaultKey).arg(QString::fromUtf8(name));
            }
        }
        // Only without a password, and only when the caller asked: an empty text with the path
        // filled in tells the caller to ask for that key's passphrase.
        if (password.empty() && encryptedKey != nullptr) {
            *encryptedKey = EncryptedDefaultKey(folder);
            if (!encryptedKey->empty()) {
                return {};
            }
        }
    }
    // The reason depends on whether a password was given: with one, the password was refused;
    // without one, no key was accepted.
    Fail(Kind::Final, Message(TransferMessages::kSftpLoginFailed)
                          .arg(Text(options.UserID),
                               password.empty() ? Message(TransferMessages::kSftpNoKeyAccepted)
                                                : Message(TransferMessages::kSftpPasswordRefused)));
}

void OpenSftp(Connection& c) {
    c.sftp = sftp_new(c.session);
    if (c.sftp == nullptr) {
        FailLost(c);
    }
    if (sftp_init(c.sftp) != SSH_OK) {
        Fail(Kind::Final, Message(TransferMessages::kSftpCannotStart).arg(c.SshReason()));
    }
    // posix-rename support is learned once here, for the whole connection.
    c.posixRename = sftp_extension_supported(c.sftp, "posix-rename@openssh.com", "1") != 0;
    // "." resolves to the login folder as an absolute path, where both home and current start.
    char* home = sftp_canonicalize_path(c.sftp, ".");
    if (home == nullptr) {
        // FailRequest reads the SFTP error, so a refusal stays Final and a dropped connection
        // stays Transient.
        FailRequest(c, Message(TransferMessages::kSftpNoLoginFolder));
    }
    c.home = home;
    ssh_string_free_char(home);
    c.current = c.home;
}

}  // namespace Sumirel::Sftp
