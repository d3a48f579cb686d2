/*
 * Two checks shared by the clients: CheckedServerPort validates the host and chooses the port, and
 * SettleTrust either returns or throws UploadError of Kind::Trust for the identity a server
 * showed.
 */
#include "transfer/ServerChecks.h"

#include "transfer/TransferMessages.h"

namespace Sumirel {

using TransferMessages::Message;

std::uint16_t CheckedServerPort(const ConnectionOptions& options, std::int32_t defaultPort,
                                const char* protocol) {
    const QString name = QString::fromLatin1(protocol);
    if (options.Host.empty()) {
        throw UploadError(UploadError::Kind::Final,
                          ToShiftJis(Message(TransferMessages::kHostEmpty).arg(name)));
    }
    // Port 0 picks the default, so 0 with defaultPort 21 gives 21, while a setting of 70000 or a
    // negative one fails the range check below.
    const std::int32_t port = options.Port == 0 ? defaultPort : options.Port;
    if (port < 1 || port > 65535) {
        throw UploadError(UploadError::Kind::Final,
                          ToShiftJis(Message(TransferMessages::kBadPort).arg(name).arg(port)));
    }
    return static_cast<std::uint16_t>(port);
}

void SettleTrust(const ServerIdentity& identity,
                 const std::function<bool(const ServerIdentity&)>& ask, const RefusalTexts& texts) {
    // Trusted is tested first, so a trusted identity passes even when Changed is also set; a
    // changed one is refused before ask is ever consulted.
    if (identity.Trusted) {
        return;
    }
    if (identity.Changed) {
        throw UploadError(UploadError::Kind::Trust, texts.Changed, identity);
    }
    if (!ask || !ask(identity)) {
        throw UploadError(UploadError::Kind::Trust, texts.Untrusted, identity);
    }
}

}  // namespace Sumirel
