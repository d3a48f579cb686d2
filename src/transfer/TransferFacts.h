#pragma once
// What the upload knows about its protocols, in one place: their default ports, the name a
// file travels under until it is complete, and the two kinds of server identity with the form
// their fingerprints are written in and how two of them are compared. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Sumirel {

inline constexpr std::int32_t kFtpPort = 21;
inline constexpr std::int32_t kSshPort = 22;

// The name a file is stored under until it is whole: ".NAME.sumirel-part" in the folder of
// `remoteName` (hidden on Unix servers, and plainly ours).
std::string TemporaryName(const std::string& remoteName);

// The name a live file is moved aside to while its replacement is renamed in, on a server
// that will not rename over an existing file: ".NAME.sumirel-old" beside it.
std::string AsideName(const std::string& remoteName);

// A name a file may have on the server, relative to the upload's folder: '/'-separated
// parts, none of them empty, "." or "..", and no NUL, so the file stays inside that folder.
bool IsInsideRemoteFolder(const std::string& remoteName);

// The folders of `remoteName` that must exist before it can be stored, parents first:
// {"a", "a/b"} for "a/b/c.html"; none for a plain name.
std::vector<std::string> RemoteFoldersOf(const std::string& remoteName);

// What a fingerprint identifies.
enum class IdentityKind {
    Certificate,  // FTPES: "AA:BB:...", the certificate's SHA-256 as upper-case hex byte pairs
    HostKey,      // SFTP: "SHA256:" and unpadded base64, as ssh-keygen -l -E sha256 prints it
};

// The kind a stored or typed fingerprint is written as: the "SHA256:" form (letter case and
// leading blanks aside) is a host key's, anything else a certificate's.
IdentityKind FingerprintKind(std::string_view fingerprint);

// Equal certificate fingerprints, whatever the case of their letters; an empty one equals
// nothing.
bool SameCertificateFingerprint(const std::string& a, const std::string& b);

// Equal host-key fingerprints. The prefix is compared without regard to case, the base64
// exactly; surrounding blanks and base64 padding do not count. A text that is not in the
// SHA256: form, or is empty, equals nothing.
bool SameHostKeyFingerprint(const std::string& a, const std::string& b);

// The base64 part of a host-key fingerprint, or empty when the text is not in the SHA256:
// form.
std::string_view HostKeyDigest(std::string_view fingerprint);

// Whether `given` names the identity a server showed as `shown`, compared as `shown`'s kind
// is compared.
bool SameFingerprint(const std::string& given, const std::string& shown);

}  // namespace Sumirel
