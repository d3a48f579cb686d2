/*
 * Starts the server for each protocol and a DelayProxy in front of it on kHost, filling the
 * proxy's options from the server it started. SFTP gets an sshd that accepts a freshly made key
 * for the current user. FTP and FTPES get vsftpd with anonymous login and a proxy that watches FTP
 * control connections. For FTPES there is also a passive port range, free on both addresses, which
 * the proxy listens on as it is. The proxy is built last, once the target port is known.
 */
#include "LatencyServers.h"

#include <unistd.h>

#include <stdexcept>

#include "LoopbackSockets.h"
#include "SshServers.h"
#include "support/TestCertificates.h"
#include "support/VsftpdServer.h"

namespace SumirelBench {

namespace fs = std::filesystem;

namespace {

// The size of the FTPES passive range; the proxy mirrors each of these ports.
constexpr int kPassivePorts = 100;

// Ports free on the server's address and on the proxy's, below the range the system hands
// out for outgoing connections (one of those could hold a port the server wants).
int FreePortRange(int count) {
    // The first port tried depends on the process id, in steps of 250 from 20000. Process id 1234
    // gives 1234 % 40 = 34, so the search starts at 28500 and moves up, staying below 32000.
    for (int first = 20000 + (::getpid() % 40) * 250; first < 32000; first += 250) {
        bool free = true;
        // Each port is bound and closed at once on both addresses; one port that cannot be bound
        // rejects the whole range.
        for (int port = first; free && port < first + count; ++port) {
            for (const char* address : {"127.0.0.1", LatencyServer::kHost}) {
                try {
                    ::close(ListenOn(address, port));
                } catch (const std::runtime_error&) {
                    free = false;
                }
            }
        }
        if (free) {
            return first;
        }
    }
    throw std::runtime_error("no free range of passive ports");
}

}  // namespace

const char* ProtocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::Ftp:
            return "FTP";
        case Protocol::Ftpes:
            return "FTPES";
        case Protocol::Sftp:
            return "SFTP";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

LatencyServer::LatencyServer(Protocol protocol, std::chrono::microseconds roundTrip,
                             const fs::path& home)
    : protocol_(protocol) {
    DelayProxy::Options proxy;
    proxy.listenAddress = kHost;
    proxy.roundTrip = roundTrip;
    if (protocol == Protocol::Sftp) {
        // The key pair is written as .ssh/id_ed25519 under the clients' home, and its public line
        // is the only authorized key.
        fs::create_directories(home / ".ssh");
        const SshTest::KeyPair key = SshTest::MakeKey((home / ".ssh" / "id_ed25519").string());
        SshTest::OpenSshServer::Options options;
        options.authorizedKeys = key.publicLine + "\n";
        options.lifetimeSeconds = 6 * 3600;
        sshd_ = std::make_unique<SshTest::OpenSshServer>(options);
        root_ = fs::canonical(sshd_->Root());
        user_ = SshTest::CurrentUser();
        fingerprint_ = sshd_->HostKey().fingerprint;
        hostKeyLine_ = sshd_->HostKey().publicLine;
        clientKey_ = key.path;
        proxy.targetPort = sshd_->Port();
    } else {
        const std::string& certificate = SumirelTest::Certificates().selfSigned;
        SumirelTest::VsftpdServer::Options options;
        options.tls = protocol == Protocol::Ftpes;
        if (options.tls) {
            // Over TLS the passive replies cannot be rewritten: the server names the proxy's
            // address, and the proxy listens on the server's passive ports as they are.
            options.passiveFirstPort = FreePortRange(kPassivePorts);
            options.passiveLastPort = options.passiveFirstPort + kPassivePorts - 1;
            // The server's passive replies name the proxy's address, so clients connect to the
            // proxy's mirrored ports.
            options.passiveAddress = kHost;
            proxy.mirrorFirstPort = options.passiveFirstPort;
            proxy.mirrorPortCount = kPassivePorts;
            // Only FTPES sets a certificate fingerprint; for plain FTP it stays empty.
            fingerprint_ = SumirelTest::TestCertificates::Fingerprint(certificate);
        }
        vsftpd_ = std::make_unique<SumirelTest::VsftpdServer>(certificate, options);
        root_ = vsftpd_->Uploads();
        user_ = "anonymous";
        proxy.targetPort = vsftpd_->Port();
        // This is set for FTPES as well: the tap reads the plain start of the connection until the
        // 234 reply.
        proxy.ftp = true;
    }
    // Built after the target port is known; it throws if it cannot listen.
    proxy_ = std::make_unique<DelayProxy>(proxy);
}

LatencyServer::~LatencyServer() = default;

std::string LatencyServer::RemoteFolder(const std::string& client) const {
    // On vsftpd, a client's folder lies under "up/" as seen from the login, while on disk it is
    // root_/client for every protocol: client "a" is "up/a" on FTP and "a" on SFTP.
    return protocol_ == Protocol::Sftp ? client : "up/" + client;
}

fs::path LatencyServer::FolderOnDisk(const std::string& client) const {
    return root_ / client;
}

std::string LatencyServer::DataNote() const {
    switch (protocol_) {
        case Protocol::Ftp:
            return "data connections delayed through the rewritten passive replies";
        case Protocol::Ftpes:
            return "data connections delayed through the server's passive ports, which the "
                   "proxy listens on; commands counted as TLS records the client sent";
        case Protocol::Sftp:
            return "one connection; commands not visible (encrypted)";
    }
    return "";
}

}  // namespace SumirelBench
