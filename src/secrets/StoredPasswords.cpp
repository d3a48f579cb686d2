/*
 * Builds the keyring names of the settings' passwords and moves passwords between the process's
 * store and the settings writer. Each call checks KeyringAvailable first, so without a store that
 * answers, every read and write goes to the settings file alone.
 */
#include "secrets/StoredPasswords.h"

#include <cctype>

namespace Sumirel {

namespace {

constexpr std::int32_t kFtpPort = 21;
constexpr std::int32_t kSshPort = 22;

std::string InSmallLetters(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

SecretAccount ServerAccount(const FTPSetting& ftp) {
    // Example: Protocol "SFTP" with Port 0 gives "sftp" and port 22; an empty protocol takes
    // Protocols::kFtp.
    std::string protocol = InSmallLetters(ftp.Protocol.empty() ? Protocols::kFtp : ftp.Protocol);
    std::int32_t port = ftp.Port;
    // The upload's own rule: no SSH server listens on the FTP port the settings default to.
    if (protocol == InSmallLetters(Protocols::kSftp) && (port == 0 || port == kFtpPort)) {
        port = kSshPort;
    }
    return {std::move(protocol), ftp.HostName, port, ftp.ID};
}

SecretAccount DialAccount(const FTPSetting& ftp) {
    return {"dial-up", ftp.DialEntryName, 0, ftp.DialID};
}

SecretAccount KeyPassphraseAccount(const std::string& keyPath) {
    return {"ssh-key", keyPath, 0, ""};
}

bool KeyringAvailable() {
    SecretStore* store = Secrets();
    return store != nullptr && store->Available();
}

FoundPassword FindPassword(const SecretAccount& account, const std::string& stored) {
    if (KeyringAvailable()) {
        try {
            // A found secret wins even when the file also holds one; nothing found, or an error,
            // falls through to the file's copy.
            if (std::optional<std::string> kept = Secrets()->Read(account)) {
                return {std::move(*kept), PasswordSource::Keyring};
            }
        } catch (const SecretStoreError&) {
            // The file's copy, if any, is the one left to try.
        }
    }
    if (stored.empty()) {
        return {};
    }
    return {stored, PasswordSource::SettingsFile};
}

PasswordSource StorePassword(SettingsWriter& file, const char* key, const SecretAccount& account,
                             const std::string& value) {
    using SettingsKeys::kFtp;
    if (KeyringAvailable()) {
        if (value.empty()) {
            // This is outside the try, so a failed removal throws before the file's key is
            // emptied.
            Secrets()->Remove(account);
            file.Text(kFtp, key, "");
            return PasswordSource::None;
        }
        try {
            Secrets()->Write(account, value);
            file.Text(kFtp, key, "");
            return PasswordSource::Keyring;
        } catch (const SecretStoreError&) {
            // Kept in the file below; the caller says so.
        }
    }
    // Reached without a keyring or after a refused write; an empty value empties the key and
    // reports None.
    file.Text(kFtp, key, value);
    return value.empty() ? PasswordSource::None : PasswordSource::SettingsFile;
}

bool ForgetPassword(SettingsWriter& file, const char* key, const SecretAccount& account) {
    // The key is emptied first, whatever the keyring does, so a false return still leaves the file
    // cleared.
    file.Text(SettingsKeys::kFtp, key, "");
    if (!KeyringAvailable()) {
        return false;
    }
    try {
        Secrets()->Remove(account);
    } catch (const SecretStoreError&) {
        return false;
    }
    return true;
}

}  // namespace Sumirel
