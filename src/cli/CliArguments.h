#pragma once
// The command line of sumirel-cli, taken apart. Values stay the bytes they were given (the
// locale's encoding); converting them is the caller's business.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace SumirelCli {

enum class Command {
    Help,
    Version,
    Write,
    Rebuild,
    Upload,
    Trust,
    Password,
    Image,
    List,
    Edit,
    Delete
};

struct CliArguments {
    Command command = Command::Help;
    std::optional<std::string> iniFile;
    // Edit and Delete: the anchor of the entry, as list prints it.
    std::optional<std::string> anchor;
    // Write and Edit: the entry fields that are not read from standard input.
    std::optional<std::string> date;
    std::optional<std::string> weather;
    std::optional<std::string> title;
    // Write only: store the entry even when it equals the diary's newest one.
    bool force = false;
    // Upload only: show what would be sent instead of sending it.
    bool dryRun = false;
    // Upload only: send every file, changed or not, and rewrite the server's manifest.
    bool all = false;
    // Upload --dry-run only: decide from the local copy of the manifest; connect to nothing.
    bool offline = false;
    // Trust only: store the server's identity when its fingerprint is this one (for scripts
    // and other places without a terminal to answer on).
    std::optional<std::string> fingerprint;
    // Upload only: the file that holds the server's password.
    std::optional<std::string> passwordFile;
    // Password only: the dial-up password instead of the server's; remove it instead of
    // storing one.
    bool dial = false;
    bool forget = false;
    // Image only: the pictures to prepare, in the order given.
    std::vector<std::string> files;
};

// What is wrong with a command line, in one sentence for the usage message.
struct UsageError {
    std::string message;
};

// Options may stand before or after the command, as "--name value" or "--name=value"; the
// argument after an option that takes a value is its value even when it begins with "-", so
// that a title such as "-5 degrees" can be given. "-h" or "--help" anywhere asks for help,
// "--version" for the version.
std::variant<CliArguments, UsageError> ParseArguments(int argc, const char* const* argv);

}  // namespace SumirelCli
