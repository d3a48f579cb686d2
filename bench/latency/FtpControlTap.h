#pragma once
// What the delaying proxy reads of an FTP control connection. While it is plain text it counts
// the client's command lines and rewrites the server's passive replies (227, 229) so that the
// data connection also goes through the proxy. Once the server accepts AUTH TLS (234) both
// directions are encrypted: the passive replies pass unseen and the client's TLS records are
// counted instead, about one per command written.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace SumirelBench {

class TlsRecordCounter {
public:
    // Counts the application-data records that end in `bytes`, across calls.
    std::int64_t Feed(std::string_view bytes);

private:
    unsigned char header_[5] = {};
    std::size_t headerFill_ = 0;
    std::size_t bodyLeft_ = 0;
};

class FtpControlTap {
public:
    // Opens a listener of the proxy that forwards to the server's data port `port`; returns
    // the listener's port, or 0 when it could not listen (the reply then passes unchanged).
    using OpenPassive = std::function<int(int port)>;

    // `proxyAddress`: the IPv4 address the proxy listens on, as written in a 227 reply.
    FtpControlTap(std::string proxyAddress, OpenPassive openPassive);

    // Client to server; the bytes pass unchanged. Returns how many commands they finished.
    std::int64_t FromClient(std::string_view bytes);

    // Server to client: the bytes to pass on. While plain, only whole lines pass (a partial
    // one waits for its end) and passive replies name the proxy's listener.
    std::string FromServer(std::string_view bytes);

    bool Encrypted() const { return encrypted_; }

private:
    std::string Rewrite(const std::string& line);

    std::string proxyAddress_;
    OpenPassive openPassive_;
    std::string partial_;  // a reply line not complete yet
    bool encrypted_ = false;
    TlsRecordCounter records_;
};

// The port of a 227 or 229 reply line; 0 when the line is neither or unreadable.
int PassivePort(std::string_view line);

}  // namespace SumirelBench
