/*
 * Pure string rules for remote names and server fingerprints: hidden staging and aside names
 * beside a file, checks and parent lists for relative paths, and fingerprint comparison that first
 * decides from the shown text whether it is a host key or a certificate.
 */
#include "transfer/TransferFacts.h"

#include <algorithm>
#include <cctype>

namespace Sumirel {

namespace {

constexpr std::string_view kPartSuffix = ".sumirel-part";
constexpr std::string_view kAsideSuffix = ".sumirel-old";
// The text is upper-cased before it is compared against this, so it must stay upper-case;
// "sha256:" then matches, and digits and the colon pass toupper unchanged.
constexpr std::string_view kHostKeyPrefix = "SHA256:";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimmedFront(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

bool StartsWithHostKeyPrefix(std::string_view text) {
    return text.size() >= kHostKeyPrefix.size() &&
           std::equal(
               kHostKeyPrefix.begin(), kHostKeyPrefix.end(), text.begin(),
               [](char p, char c) { return std::toupper(static_cast<unsigned char>(c)) == p; });
}

// Puts a dot before the base name and the suffix after it: "a/b/c.html" gives
// "a/b/.c.html.sumirel-part", and "c.html" gives ".c.html.sumirel-part".
std::string HiddenBeside(const std::string& remoteName, std::string_view suffix) {
    const std::size_t slash = remoteName.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return remoteName.substr(0, base) + "." + remoteName.substr(base) + std::string(suffix);
}

}  // namespace

std::string TemporaryName(const std::string& remoteName) {
    return HiddenBeside(remoteName, kPartSuffix);
}

std::string AsideName(const std::string& remoteName) {
    return HiddenBeside(remoteName, kAsideSuffix);
}

bool IsInsideRemoteFolder(const std::string& remoteName) {
    if (remoteName.empty() || remoteName.find('\0') != std::string::npos) {
        return false;
    }
    // Walks the '/'-separated parts in turn; a leading, doubled or trailing slash yields an empty
    // part and fails, so "/a", "a//b" and "a/" are all refused.
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = remoteName.find('/', start);
        const std::string_view part =
            std::string_view(remoteName)
                .substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Each '/' yields the prefix before it, so the list comes out parents first; names are not checked
// here, and "a//b" would give "a" and "a/".
std::vector<std::string> RemoteFoldersOf(const std::string& remoteName) {
    std::vector<std::string> folders;
    for (std::size_t slash = remoteName.find('/'); slash != std::string::npos;
         slash = remoteName.find('/', slash + 1)) {
        folders.push_back(remoteName.substr(0, slash));
    }
    return folders;
}

IdentityKind FingerprintKind(std::string_view fingerprint) {
    return StartsWithHostKeyPrefix(TrimmedFront(fingerprint)) ? IdentityKind::HostKey
                                                              : IdentityKind::Certificate;
}

bool SameCertificateFingerprint(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Blanks and '=' are stripped from the end before the prefix check, so " sha256:Ab0= " gives
// "Ab0"; a bare "SHA256:" gives empty because nothing follows the prefix.
std::string_view HostKeyDigest(std::string_view text) {
    text = TrimmedFront(text);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '=')) {
        text.remove_suffix(1);
    }
    if (text.size() <= kHostKeyPrefix.size() || !StartsWithHostKeyPrefix(text)) {
        return {};
    }
    return text.substr(kHostKeyPrefix.size());
}

bool SameHostKeyFingerprint(const std::string& a, const std::string& b) {
    // An empty digest on the left equals nothing, so the right side must also yield a non-empty
    // digest to match.
    const std::string_view digestA = HostKeyDigest(a);
    return !digestA.empty() && digestA == HostKeyDigest(b);
}

bool SameFingerprint(const std::string& given, const std::string& shown) {
    // The kind comes from shown alone: a certificate-style given compared against a host-key shown
    // is treated as a host key and fails for lack of the prefix.
    if (FingerprintKind(shown) == IdentityKind::HostKey) {
        return SameHostKeyFingerprint(given, shown);
    }
    return SameCertificateFingerprint(given, shown);
}

}  // namespace Sumirel
