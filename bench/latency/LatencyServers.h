#pragma once
// The servers of the latency benchmark, each behind its own delaying proxy on 127.0.0.2:
// vsftpd for FTP and for FTPES (the test fixture, anonymous login) and the test sshd for SFTP
// (key login for the user running the benchmark). Each client gets a folder of its own on
// each server.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "DelayProxy.h"

namespace SumirelTest {
class VsftpdServer;
}
namespace SshTest {
class OpenSshServer;
}

namespace SumirelBench {

enum class Protocol { Ftp, Ftpes, Sftp };

// "FTP", "FTPES", "SFTP": as Sumirel's settings name them.
const char* ProtocolName(Protocol protocol);

class LatencyServer {
public:
    static constexpr char kHost[] = "127.0.0.2";

    // `home`: the clients' home folder; an SSH key is made in its .ssh for SFTP.
    LatencyServer(Protocol protocol, std::chrono::microseconds roundTrip,
                  const std::filesystem::path& home);
    ~LatencyServer();

    Protocol protocol() const { return protocol_; }
    DelayProxy& Proxy() { return *proxy_; }
    int Port() const { return proxy_->Port(); }
    // The login: "anonymous" on vsftpd, the current user on sshd.
    const std::string& User() const { return user_; }
    // The identity a client may pin: the certificate's or the host key's fingerprint.
    const std::string& Fingerprint() const { return fingerprint_; }
    // SFTP: the host key's line for a known_hosts file, and the client's private key.
    const std::string& HostKeyLine() const { return hostKeyLine_; }
    const std::string& ClientKey() const { return clientKey_; }

    // The folder a client uploads into, as it names it on the server, and where it is on disk.
    std::string RemoteFolder(const std::string& client) const;
    std::filesystem::path FolderOnDisk(const std::string& client) const;

    // What the proxy carries besides the control connection, for the output.
    std::string DataNote() const;

private:
    Protocol protocol_;
    std::unique_ptr<SumirelTest::VsftpdServer> vsftpd_;
    std::unique_ptr<SshTest::OpenSshServer> sshd_;
    std::unique_ptr<DelayProxy> proxy_;
    std::filesystem::path root_;  // the login folder on disk
    std::string user_, fingerprint_, hostKeyLine_, clientKey_;
};

}  // namespace SumirelBench
