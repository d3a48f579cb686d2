#pragma once
// Where the program keeps passwords away from the settings file: the desktop's keyring. The
// window, its dialogs and sumirel-cli reach it through one process-wide store, which the
// programs choose at start-up (the Secret Service of the desktop session) and tests replace.
// Without a store, or with one that does not answer, passwords stay in the settings file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Errors.h"

namespace Sumirel {

// What a secret is filed under. Texts are Shift-JIS, as the settings hold them.
struct SecretAccount {
    std::string Protocol;  // "ftp", "ftpes", "sftp", "dial-up" or "ssh-key"
    std::string Host;      // the server, the dial-up entry or the key file
    std::int32_t Port = 0;
    std::string User;
};

// The store answered with an error, or stopped answering.
class SecretStoreError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Whether the store can be used now. A store that has failed or stopped answering once is
    // not asked again by this process.
    virtual bool Available() = 0;
    // The secret filed under `account`, or nothing. Throws SecretStoreError.
    virtual std::optional<std::string> Read(const SecretAccount& account) = 0;
    // Files `secret` under `account`, replacing what was there. Throws SecretStoreError.
    virtual void Write(const SecretAccount& account, const std::string& secret) = 0;
    // Removes what is filed under `account`; nothing when there is none. Throws
    // SecretStoreError.
    virtual void Remove(const SecretAccount& account) = 0;
};

// The process's store; null when it has none (passwords then live in the settings file).
SecretStore* Secrets();
// Replaces the process's store (null for none).
void UseSecretStore(std::unique_ptr<SecretStore> store);

// The desktop session's Secret Service (or the desktop's own wallet), asked through
// qtkeychain. Needs a Qt application object when it is used.
std::unique_ptr<SecretStore> CreateSystemSecretStore();

}  // namespace Sumirel
