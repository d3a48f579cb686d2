#pragma once
// The password command, which stores the server's or the dial-up password as the connection
// dialog does (or forgets it), and the password file an upload may take its password from.

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace SumirelCli {

struct PasswordRequest {
    bool dial = false;    // the dial-up password instead of the server's
    bool forget = false;  // remove it from the keyring and the settings file
};

// Asks for the password on the terminal without echo, or reads one line of standard input,
// and stores it in the keyring (the settings file's key then emptied), or scrambled in the
// settings file when no keyring answers. Exit status as RunCli returns it.
int PasswordCommand(const PasswordRequest& request, const std::string& iniFileName,
                    std::istream& in, std::ostream& out, std::ostream& err);

// The password a file holds: its one line (without the line break), as Shift-JIS. Nothing,
// after saying why on `err`, when the file is not a regular file readable by its owner only,
// cannot be read, is empty, holds more than one line or is not UTF-8.
std::optional<std::string> ReadPasswordFile(const std::string& fileName, std::ostream& err);

}  // namespace SumirelCli
