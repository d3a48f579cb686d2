#pragma once
// The few socket calls the delaying proxy makes, on IPv4 addresses such as 127.0.0.2.
// Every socket is non-blocking, close-on-exec and without Nagle's delay (the proxy adds
// the only delay there should be).

#include <string>

namespace SumirelBench {

// A listening socket on `address`:`port` (0: any free port). Throws std::runtime_error.
int ListenOn(const std::string& address, int port);

// The port a socket is bound to.
int LocalPort(int fd);

// Accepts one connection; -1 when none is waiting.
int AcceptFrom(int listener);

// Starts connecting to `address`:`port`; -1 when that failed at once. `done` says whether
// the connection is already made (else wait until the socket is writable, then Connected).
int StartConnect(const std::string& address, int port, bool& done);

// Whether a started connection was made.
bool Connected(int fd);

}  // namespace SumirelBench
