#pragma once
// What both clients check on either side of reaching a server: the host and port they are
// given before connecting, and trust in the identity the server showed before any user name or
// password goes out.

#include <cstdint>
#include <functional>
#include <string>

#include "transfer/UploadClient.h"

namespace Sumirel {

// The port to connect to: Options.Port, or `defaultPort` when it is 0. Throws UploadError
// (Kind::Final) for an empty host or a port outside 1 to 65535. `protocol` names the client
// in the messages ("FTP", "SFTP").
std::uint16_t CheckedServerPort(const ConnectionOptions& options, std::int32_t defaultPort,
                                const char* protocol);

// The texts of a refused identity, ready to show (Shift-JIS).
struct RefusalTexts {
    std::string Changed;    // the identity differs from the one trusted before
    std::string Untrusted;  // neither verified nor pinned, and not accepted now
};

// Returns when the identity is trusted, or when `ask` (unset: refuse) accepts it. A changed
// identity is refused without asking: that is what an attacker in the middle would show.
// Throws UploadError (Kind::Trust) carrying the identity otherwise.
void SettleTrust(const ServerIdentity& identity,
                 const std::function<bool(const ServerIdentity&)>& ask, const RefusalTexts& texts);

}  // namespace Sumirel
