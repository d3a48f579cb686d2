#pragma once
// The upload without a window: the same steps as the upload window, its log lines printed;
// the dry run that shows what would be sent; the trust command that stores the server's
// identity.

#include <QCoreApplication>
#include <chrono>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace SumirelCli {

// How long a dial may take before the upload counts it as failed (the window waits for
// Cancel instead; a script has nobody to press it).
inline constexpr std::chrono::seconds kDialTimeout{120};

struct UploadRequest {
    // Show what would be sent, new, changed or unchanged, instead of sending it; connects
    // only to read the server's manifest and listing, and dials nothing.
    bool dryRun = false;
    bool all = false;      // send every file and rewrite the manifest
    bool offline = false;  // the dry run decides from the local copy of the manifest
};

// Exit status as RunCli returns it. A dry run returns kNotDone when a file to send is
// missing or unreadable. `passwordFile`, when given, holds the server's password, which then
// wins over the keyring's and the settings file's.
int Upload(const std::string& iniFileName, const UploadRequest& request,
           const std::optional<std::string>& passwordFile, std::ostream& out, std::ostream& err);

// Connects far enough to see the server's certificate or host key, shows it, and stores its
// fingerprint when the user answers yes on a terminal, or when it equals `fingerprint`.
int Trust(const std::string& iniFileName, const std::optional<std::string>& fingerprint,
          std::istream& in, std::ostream& out, std::ostream& err);

// Makes the application object the event loops of the clients and the keyring need, unless
// there is one.
void EnsureApplication(std::unique_ptr<QCoreApplication>& app);

}  // namespace SumirelCli
