#pragma once
// A TCP proxy on a loopback address that delays every byte by half a round trip in each
// direction, as a line to a distant server would, without limiting the bandwidth: what it
// reads is held in memory (up to a bound per direction) and written on when due, in order.
// A new connection reaches the server one and a half round trips after the client
// connected, as after a TCP handshake, and nothing the client sent passes before.
//
// For FTP it carries the data connections too: on a plain control connection it rewrites the
// server's passive replies (227, 229) to name a listener of its own for each; for FTP over
// TLS, whose replies it cannot read, it listens on the server's passive port range as it is
// (the server must name the proxy's address in its replies, and EPSV names none).
//
// It counts what a run sent: bytes each way on every connection, the commands on FTP control
// connections (see FtpControlTap), and the turns: how often a client sent something after
// hearing from the server, on any connection, which is how often it waited a round trip at
// most. It runs on a thread of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace SumirelBench {

struct ProxyCounts {
    std::int64_t bytesSent = 0;      // client to server
    std::int64_t bytesReceived = 0;  // server to client
    std::int64_t commands = 0;
    std::int64_t turns = 0;
    std::int64_t connections = 0;
};

class DelayProxy {
public:
    struct Options {
        std::string listenAddress = "127.0.0.2";
        std::string targetAddress = "127.0.0.1";
        int targetPort = 0;
        std::chrono::microseconds roundTrip{10'000};
        bool ftp = false;  // the target speaks FTP: watch its control connections
        // Ports listened on as they are and forwarded to the same port of the target.
        int mirrorFirstPort = 0;
        int mirrorPortCount = 0;
        std::size_t queueLimit = std::size_t{64} << 20;  // bytes held per direction
    };

    // Throws std::runtime_error when it cannot listen.
    explicit DelayProxy(const Options& options);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const;
    ProxyCounts Counts() const;
    void ResetCounts();
    // Waits until no connection is open, at most `limit`; false when some still were.
    bool WaitIdle(std::chrono::milliseconds limit) const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace SumirelBench
