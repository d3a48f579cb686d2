#pragma once
// Where the two passwords of the settings, the server's (Pass) and the dial-up's (DialPass),
// are kept: in the keyring when the process has one that answers, the settings file's key
// then left empty; otherwise scrambled in the settings file. Reading asks the keyring first,
// then the file.

#include <string>

#include "secrets/SecretStore.h"
#include "settings/Settings.h"
#include "settings/SettingsFile.h"

namespace Sumirel {

enum class PasswordSource {
    None,          // neither the keyring nor the settings file holds one
    Keyring,       // the desktop's keyring
    SettingsFile,  // the settings file, scrambled
};

// The keyring's name of the server's password: the protocol in small letters, the host, the
// port the upload connects to (for SFTP, 22 when the settings give 0 or FTP's 21) and the
// user name.
SecretAccount ServerAccount(const FTPSetting& ftp);
// The dial-up password's: the connection's name and the dial-up user name.
SecretAccount DialAccount(const FTPSetting& ftp);

// The keyring's name of an SSH key's passphrase: the key file's path.
SecretAccount KeyPassphraseAccount(const std::string& keyPath);

// Whether the process's keyring answers now.
bool KeyringAvailable();

struct FoundPassword {
    std::string Value;
    PasswordSource Source = PasswordSource::None;
};

// The password filed under `account` in the keyring, else `stored`, the one the settings file
// holds. A keyring that fails or does not answer counts as holding none.
FoundPassword FindPassword(const SecretAccount& account, const std::string& stored);

// Stores a password as the connection dialog's OK does, `key` ("Pass" or "DialPass") being
// its key in the section FTP. With a keyring, it is filed there and the key is written empty,
// so a password left in the file from before goes once the writer commits; an empty password
// is removed from the keyring. Without a keyring, or when the keyring refuses it, the
// password is written to the file, scrambled; the keyring is not touched then, so a password
// only it holds is kept. Returns where the password went. Throws SecretStoreError when an
// emptied password cannot be removed from the keyring (it would be found there again).
PasswordSource StorePassword(SettingsWriter& file, const char* key, const SecretAccount& account,
                             const std::string& value);

// Removes the password from the keyring and empties its key in the file. False when the
// keyring could not be reached, so a copy there may remain.
bool ForgetPassword(SettingsWriter& file, const char* key, const SecretAccount& account);

}  // namespace Sumirel
