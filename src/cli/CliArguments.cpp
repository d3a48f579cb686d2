/*
 * Turns argv into either a CliArguments or a UsageError in one left-to-right pass. Flags are
 * matched by their exact spelling. Options that take a value are looked up in kValueOptions and
 * stored through a pointer to the member they fill. The first bare word picks the command, and
 * later bare words become image files or the edit/delete anchor. Options tied to one command are
 * only recorded during the pass and checked against the command after it, so they may stand before
 * the command word.
 */
#include "cli/CliArguments.h"

#include <string_view>
#include <utility>
#include <vector>

#include "cli/CliMessages.h"
#include "cli/ConsoleText.h"

namespace SumirelCli {

namespace {

// One option that takes a value: its spelling, the CliArguments member it fills, and the command
// it is tied to.
struct ValueOption {
    std::string_view name;
    // Pointer to member, applied to the result with .* so that a single code path fills every
    // value option.
    std::optional<std::string> CliArguments::*field;
    // The one command the option belongs to; Help for every command.
    Command onlyFor;
};

// Searched by FindValueOption; --ini carries Help, so it is accepted with any command and never
// recorded as bound.
constexpr ValueOption kValueOptions[] = {
    {"--ini", &CliArguments::iniFile, Command::Help},
    {"--date", &CliArguments::date, Command::Write},
    {"--weather", &CliArguments::weather, Command::Write},
    {"--title", &CliArguments::title, Command::Write},
    {"--fingerprint", &CliArguments::fingerprint, Command::Trust},
    {"--password-file", &CliArguments::passwordFile, Command::Upload},
};

// Used only to name an option's owner in a usage error; the owners ParseArguments records are
// Write, Upload, Trust and Password, so the empty default is not reached from there.
const char* CommandName(Command command) {
    switch (command) {
        case Command::Write:
            return "write";
        case Command::Upload:
            return "upload";
        case Command::Trust:
            return "trust";
        case Command::Password:
            return "password";
        case Command::Edit:
            return "edit";
        default:
            return "";
    }
}

// Exact match only, so an abbreviation such as "--tit" is unknown; nullptr for any name not in the
// table.
const ValueOption* FindValueOption(std::string_view name) {
    for (const ValueOption& option : kValueOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

// The first problem ends the parse, so "-h" asks for help only if nothing before it failed: "frob
// -h" reports an unknown command.
std::variant<CliArguments, UsageError> ParseArguments(int argc, const char* const* argv) {
    CliArguments result;
    std::optional<Command> command;
    // Options given that belong to one command only, with that command.
    std::vector<std::pair<std::string_view, Command>> boundOptionsGiven;

    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A fresh CliArguments, whose command defaults to Help; whatever was parsed before is
        // dropped.
        if (argument == "-h" || argument == "--help") {
            return CliArguments{};
        }
        if (argument == "--version") {
            CliArguments version;
            version.command = Command::Version;
            return version;
        }
        // Flags are compared whole, so "--force=yes" is not this flag; it falls through to the
        // value options and is reported as unknown.
        if (argument == "--force") {
            result.force = true;
            boundOptionsGiven.emplace_back("--force", Command::Write);
            continue;
        }
        if (argument == "--dry-run") {
            result.dryRun = true;
            boundOptionsGiven.emplace_back("--dry-run", Command::Upload);
            continue;
        }
        if (argument == "--all" || argument == "--offline") {
            (argument == "--all" ? result.all : result.offline) = true;
            boundOptionsGiven.emplace_back(argument, Command::Upload);
            continue;
        }
        if (argument == "--dial" || argument == "--forget") {
            (argument == "--dial" ? result.dial : result.forget) = true;
            boundOptionsGiven.emplace_back(argument, Command::Password);
            continue;
        }
        // A lone "-" is not an option and is handled as a bare word below; any other word starting
        // with '-' must be a value option.
        if (argument.size() > 1 && argument.front() == '-') {
            const std::size_t equals = argument.find('=');
            const std::string_view name = argument.substr(0, equals);
            const ValueOption* option = FindValueOption(name);
            if (option == nullptr) {
                return UsageError{Say(CliMessages::kUnknownOption, {std::string(name)})};
            }
            std::string value;
            if (equals != std::string_view::npos) {
                // "--title=" gives an empty value, which still counts as given.
                value = argument.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is consumed whatever it looks like: "--title -h" sets the
                // title to "-h" and does not ask for help.
                value = argv[++i];
            } else {
                return UsageError{Say(CliMessages::kNeedsValue, {std::string(name)})};
            }
            std::optional<std::string>& field = result.*(option->field);
            // Rejects a second occurrence in either spelling, e.g. "--date=1 --date 2".
            if (field.has_value()) {
                return UsageError{Say(CliMessages::kGivenTwice, {std::string(name)})};
            }
            field = std::move(value);
            if (option->onlyFor != Command::Help) {
                boundOptionsGiven.emplace_back(option->name, option->onlyFor);
            }
            continue;
        }
        // After the image command every bare word, in order, is a file; options may still be mixed
        // in.
        if (command == Command::Image) {
            result.files.emplace_back(argument);
            continue;
        }
        // Edit and Delete take exactly one bare word after the command: the first is the anchor,
        // and a second is an error.
        if (command == Command::Edit || command == Command::Delete) {
            if (result.anchor.has_value()) {
                return UsageError{"unexpected argument \"" + std::string(argument) + "\""};
            }
            result.anchor = std::string(argument);
            continue;
        }
        // Every other command takes no bare word after itself.
        if (command.has_value()) {
            return UsageError{Say(CliMessages::kUnexpectedArgument, {Sjis(argument)})};
        }
        // The first bare word must name a command; help and version are reached only through their
        // options.
        if (argument == "write") {
            command = Command::Write;
        } else if (argument == "rebuild") {
            command = Command::Rebuild;
        } else if (argument == "upload") {
            command = Command::Upload;
        } else if (argument == "trust") {
            command = Command::Trust;
        } else if (argument == "password") {
            command = Command::Password;
        } else if (argument == "image") {
            command = Command::Image;
        } else if (argument == "list") {
            command = Command::List;
        } else if (argument == "edit") {
            command = Command::Edit;
        } else if (argument == "delete") {
            command = Command::Delete;
        } else {
            return UsageError{Say(CliMessages::kUnknownCommand, {Sjis(argument)})};
        }
    }

    // Options alone, such as "--ini x", are not enough.
    if (!command.has_value()) {
        return UsageError{Say(CliMessages::kNoCommand)};
    }
    if (command == Command::Image && result.files.empty()) {
        return UsageError{"image needs at least one FILE"};
    }
    if ((command == Command::Edit || command == Command::Delete) && !result.anchor.has_value()) {
        return UsageError{std::string(*command == Command::Edit ? "edit" : "delete") +
                          " needs the anchor of an entry (see list)"};
    }
    // Checked only now that the command is known, so "--force write" is as good as "write
    // --force"; "upload --force" yields "--force belongs to the write command".
    for (const auto& [name, owner] : boundOptionsGiven) {
        // The entry's fields may also be given to edit.
        const bool fieldOfEdit =
            *command == Command::Edit && owner == Command::Write && name != "--force";
        // Under edit, --force stays bound to write.
        if (owner != *command && !fieldOfEdit) {
            return UsageError{std::string(name) + " belongs to the " + CommandName(owner) +
                              " command"};
        }
    }
    // Runs after the ownership check, so "write --offline" is reported as belonging to upload;
    // within upload, --offline without --dry-run fails here.
    if (result.offline && !result.dryRun) {
        return UsageError{"--offline belongs to upload --dry-run"};
    }
    result.command = *command;
    return result;
}

}  // namespace SumirelCli
