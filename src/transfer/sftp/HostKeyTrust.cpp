#include "HostKeyTrust.h"

namespace Sumirel {

TrustDecision DecideHostKeyTrust(KnownHostsVerdict knownHosts, const std::string& fingerprint,
                                 const std::string& pinned) {
    const bool pinnedMatches = SameHostKeyFingerprint(fingerprint, pinned);
    if (knownHosts == KnownHostsVerdict::Match || pinnedMatches) {
        return TrustDecision::Accept;
    }
    // A pinned text of another form (a certificate's fingerprint left from FTP over TLS) pins
    // no host key.
    const bool pinnedDiffers = !HostKeyDigest(pinned).empty();
    if (knownHosts == KnownHostsVerdict::Changed || pinnedDiffers) {
        return TrustDecision::Refuse;
    }
    return TrustDecision::Ask;
}

}  // namespace Sumirel
