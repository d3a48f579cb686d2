/*
 * Watches an FTP control connection in both directions. FromClient counts commands, as newlines
 * while the connection is plain text and as TLS application-data records after that. FromServer
 * cuts the server's output into whole lines and passes each through Rewrite, which uses
 * PassivePort and the OpenPassive callback to make passive replies name a proxy listener. A 234
 * reply sets encrypted_, which is never cleared; from then on both directions pass as raw bytes.
 */
#include "FtpControlTap.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace SumirelBench {

namespace {

// The content type of a TLS record, read from the first byte of its header.
constexpr unsigned char kApplicationData = 23;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The numbers of a line, in order ("(127,0,0,1,200,10)" gives six).
std::vector<long> Numbers(std::string_view text) {
    std::vector<long> numbers;
    long value = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // More than five digits makes the whole result empty, so PassivePort treats the line
            // as unreadable.
            if (value > 99999) {
                return {};
            }
        } else if (value >= 0) {
            numbers.push_back(value);
            value = -1;
        }
    }
    if (value >= 0) {
        numbers.push_back(value);
    }
    return numbers;
}

}  // namespace

std::int64_t TlsRecordCounter::Feed(std::string_view bytes) {
    std::int64_t records = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bodyLeft_ > 0) {
            const std::size_t skip = std::min(bodyLeft_, bytes.size() - i);
            bodyLeft_ -= skip;
            i += skip;
            continue;
        }
        // The five-byte header may span calls. A record is counted once its header is complete,
        // and bytes 3 and 4 give the body length: 23,3,3,0,40 counts one record and then skips 40
        // bytes.
        header_[headerFill_++] = static_cast<unsigned char>(bytes[i++]);
        if (headerFill_ == sizeof header_) {
            headerFill_ = 0;
            bodyLeft_ = (static_cast<std::size_t>(header_[3]) << 8) | header_[4];
            records += header_[0] == kApplicationData ? 1 : 0;
        }
    }
    return records;
}

int PassivePort(std::string_view line) {
    if (StartsWith(line, "227 ")) {
        const auto open = line.find('(');
        // "(127,0,0,1,200,10)" gives the port 200*256+10 = 51210. Without a '(', the numbers after
        // "227 " are read instead.
        const std::vector<long> n = Numbers(line.substr(open == std::string_view::npos ? 4 : open));
        return n.size() >= 6 ? static_cast<int>(n[4] * 256 + n[5]) : 0;
    }
    if (StartsWith(line, "229 ")) {
        const auto open = line.find("(|||");
        if (open == std::string_view::npos) {
            return 0;
        }
        const std::vector<long> n = Numbers(line.substr(open));
        // "(|||6446|)" yields the numbers [6446].
        return n.empty() ? 0 : static_cast<int>(n[0]);
    }
    return 0;
}

FtpControlTap::FtpControlTap(std::string proxyAddress, OpenPassive openPassive)
    : proxyAddress_(std::move(proxyAddress)), openPassive_(std::move(openPassive)) {}

std::int64_t FtpControlTap::FromClient(std::string_view bytes) {
    if (encrypted_) {
        return records_.Feed(bytes);
    }
    // A command split across reads is counted once, when its newline arrives.
    return std::count(bytes.begin(), bytes.end(), '\n');
}

std::string FtpControlTap::FromServer(std::string_view bytes) {
    if (encrypted_) {
        return std::string(bytes);
    }
    partial_.append(bytes);
    std::string out;
    std::size_t start = 0;
    // The loop stops right after the 234 line, so the TLS bytes behind it are not cut into lines.
    for (std::size_t end; !encrypted_ && (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = partial_.substr(start, end + 1 - start);
        out += Rewrite(line);
        // The reply that lets TLS begin: what follows it is no longer text.
        encrypted_ = StartsWith(line, "234");
    }
    if (encrypted_) {
        // The rest after the 234 line is already TLS, so it passes on unchanged.
        out.append(partial_, start);
        partial_.clear();
    } else {
        // An incomplete last line is kept for the next call.
        partial_.erase(0, start);
    }
    return out;
}

std::string FtpControlTap::Rewrite(const std::string& line) {
    const int serverPort = PassivePort(line);
    if (serverPort <= 0 || serverPort > 65535) {
        return line;
    }
    const int port = openPassive_(serverPort);
    if (port <= 0) {
        return line;
    }
    char text[128];
    if (StartsWith(line, "229")) {
        std::snprintf(text, sizeof text, "229 Entering Extended Passive Mode (|||%d|)\r\n", port);
        return text;
    }
    std::string address = proxyAddress_;
    std::replace(address.begin(), address.end(), '.', ',');
    std::snprintf(text, sizeof text, "227 Entering Passive Mode (%s,%d,%d).\r\n", address.c_str(),
                  port / 256, port % 256);
    return text;
}

}  // namespace SumirelBench
