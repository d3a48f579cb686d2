/*
 * Thin wrappers over the POSIX socket calls for the proxy. Address turns dotted IPv4 text and a
 * port into a sockaddr_in. ListenOn and AcceptFrom serve the listening side. On the outgoing side,
 * StartConnect begins a connection without blocking, and Connected is called once the socket turns
 * writable. Only Address and ListenOn throw; the other calls report failure as -1 or false.
 */
#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace SumirelBench {

namespace {

sockaddr_in Address(const std::string& address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton returns 1 only for valid dotted IPv4 text, so a host name such as "localhost" is
    // refused here.
    if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    return result;
}

void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int ListenOn(const std::string& address, int port) {
    const sockaddr_in where = Address(address, port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a fixed port be bound again while connections from an earlier run still
    // linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Short-circuiting means bind and listen run only when socket succeeded. Listen's backlog is
    // 128 pending connections.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, 128) != 0) {
        // errno is copied before close, because close may overwrite it.
        const std::string reason = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 reason);
    }
    return fd;
}

int LocalPort(int fd) {
    sockaddr_in where{};
    socklen_t length = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    // When ListenOn was given port 0, the kernel picked the port; this reads it back and converts
    // it from network byte order.
    return ntohs(where.sin_port);
}

int AcceptFrom(int listener) {
    // accept4 sets the non-blocking and close-on-exec flags atomically. On a non-blocking listener
    // with nothing pending it fails, and -1 is returned.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        NoDelay(fd);
    }
    return fd;
}

int StartConnect(const std::string& address, int port, bool& done) {
    const sockaddr_in where = Address(address, port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    NoDelay(fd);
    // On loopback a non-blocking connect may finish at once. Otherwise EINPROGRESS means the
    // handshake is still going on.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) {
        done = true;
        return fd;
    }
    if (errno == EINPROGRESS) {
        done = false;
        return fd;
    }
    ::close(fd);
    return -1;
}

bool Connected(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the pending connect, for example ECONNREFUSED when nothing
    // listens. Any non-zero value, or a failed getsockopt, counts as not connected.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace SumirelBench
