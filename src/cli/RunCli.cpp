/*
 * Turns sumirel-cli's arguments into an exit status. RunCli parses them, answers help and version
 * at once, settles which settings file to use and dispatches to the command's function; write and
 * rebuild are implemented here. Write builds an entry from the options and standard input, checks
 * the settings and runs WriteCommand, then reads what its ConsoleUi recorded to explain a refusal.
 * Platform errors and other exceptions escaping a command are printed and end with status 2.
 */
#include "cli/RunCli.h"

#include <QDate>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "Version.h"
#include "cli/CliArguments.h"
#include "cli/CliMessages.h"
#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/Password.h"
#include "cli/PastEntriesCli.h"
#include "cli/Pictures.h"
#include "cli/Upload.h"
#include "cli/Usage.h"
#include "diary/Commands.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/FileStamp.h"
#include "settings/LoadSettings.h"

namespace SumirelCli {

namespace {

constexpr char kProgram[] = "sumirel-cli: ";

// Bad usage prints the message, the usage text and the pointer to help, all on err, and exits with
// status 2.
int UsageFailure(std::ostream& err, const std::string& message) {
    err << kProgram << message << '\n' << kUsage << Say(CliMessages::kSeeHelp) << '\n';
    return kNotDone;
}

// The message is passed through Sjis into the nothing-written sentence; every input refusal in
// Write ends here with status 2.
int InputFailure(std::ostream& err, const std::string& message) {
    err << kProgram << Say(CliMessages::kNothingWritten, {Sjis(message)}) << '\n';
    return kNotDone;
}

// The entry's field from its option: the default when the option is absent.
bool ConvertField(const std::optional<std::string>& given, std::string& field) {
    // Returns false only when a given value cannot be converted from UTF-8, and the field then
    // stays as it was.
    if (!given.has_value()) {
        return true;
    }
    std::optional<std::string> converted = ShiftJisFromConsole(*given);
    if (!converted.has_value()) {
        return false;
    }
    field = std::move(*converted);
    return true;
}

std::string TodayAsDate(const Sumirel::DateSeparator& separators) {
    const QDate today = QDate::currentDate();
    return Sumirel::FormatDate(today.year(), today.month(), today.day(), separators);
}

int Write(const CliArguments& arguments, const std::string& iniFileName, std::istream& in,
          std::ostream& out, std::ostream& err) {
    Sumirel::SDiary entry;
    // The options are converted before standard input is read, so a bad --title is refused without
    // consuming the input.
    struct {
        const char* option;
        const std::optional<std::string>& given;
        std::string& field;
    } const fields[] = {
        {"--date", arguments.date, entry.Date},
        {"--weather", arguments.weather, entry.Wheather},
        {"--title", arguments.title, entry.Title},
    };
    for (const auto& f : fields) {
        if (!ConvertField(f.given, f.field)) {
            return InputFailure(err, Say(CliMessages::kValueNotUtf8, {f.option}));
        }
    }

    // The whole of standard input becomes the contents; only a stream failure is refused, so an
    // empty input is passed on to ContentsFromInput.
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return InputFailure(err, Say(CliMessages::kStdinUnreadable));
    }
    std::optional<std::string> contents = ShiftJisFromConsole(ContentsFromInput(input));
    if (!contents.has_value()) {
        return InputFailure(err, Say(CliMessages::kStdinNotUtf8));
    }
    entry.Contents = std::move(*contents);

    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    // The command itself would end silently here; a script needs to hear why.
    for (const auto& [key, value] : {std::pair{"DiaryFileName", &settings.DiaryFileName},
                                     std::pair{"HtmlFileName", &settings.HtmlFileName}}) {
        if (value->empty()) {
            return InputFailure(err, Say(CliMessages::kFilesKeyEmpty, {key, iniFileName}));
        }
    }
    // The default date needs the settings' separators, so it can be filled only after the settings
    // are loaded.
    if (!arguments.date.has_value()) {
        entry.Date = TodayAsDate(settings.Separators);
    }

    // The ui records what it refused, and the checks after the switch read that record to say why
    // WriteCommand did not run.
    ConsoleUi ui(out, err, arguments.force);
    switch (Sumirel::WriteCommand(settings, entry, ui)) {
        case Sumirel::CommandResult::Succeeded:
            return kSucceeded;
        case Sumirel::CommandResult::Failed:
            err << kProgram << Say(CliMessages::kWriteIncomplete) << '\n';
            return kFormatError;
        case Sumirel::CommandResult::NotRun:
            break;
    }
    // A refused line drop is reported before a refused duplicate; when neither was recorded, the
    // generic not-run message is used.
    if (ui.RefusedDrop() > 0) {
        return InputFailure(err, Say(CliMessages::kWouldDropLines,
                                     {settings.DiaryFileName, std::to_string(ui.RefusedDrop())}));
    }
    if (ui.RefusedDuplicate()) {
        return InputFailure(err, Say(CliMessages::kSameAsNewest));
    }
    return InputFailure(err, Say(CliMessages::kWriteNotRun));
}

int Rebuild(const std::string& iniFileName, std::ostream& out, std::ostream& err) {
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    ConsoleUi ui(out, err);
    // A file error after the page was replaced leaves the job half done, not untouched.
    const std::string pageBefore = Sumirel::FileSignature(settings.HtmlFileName);
    try {
        // Any result other than Succeeded, NotRun included, maps to status 1.
        return Sumirel::RebuildCommand(settings, ui) == Sumirel::CommandResult::Succeeded
                   ? kSucceeded
                   : kFormatError;
    } catch (const Sumirel::PlatformError& error) {
        // An unchanged page signature means nothing was done, so the error is rethrown and RunCli
        // reports it with status 2; a changed page gives status 1 with the incomplete-rebuild
        // message.
        if (Sumirel::FileSignature(settings.HtmlFileName) == pageBefore) {
            throw;
        }
        WriteLines(err, error.what());
        err << kProgram << Say(CliMessages::kRebuildIncomplete) << '\n';
        return kFormatError;
    }
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
    const auto parsed = ParseArguments(argc, argv);
    // Usage errors, help and version are answered before any settings file is looked up, so they
    // work without one.
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        return UsageFailure(err, error->message);
    }
    const CliArguments& arguments = std::get<CliArguments>(parsed);
    if (arguments.command == Command::Help) {
        out << kHelp;
        out.flush();
        return kSucceeded;
    }
    if (arguments.command == Command::Version) {
        out << "sumirel-cli " << Sumirel::kVersion << '\n';
        out.flush();
        return kSucceeded;
    }

    try {
        std::string iniFileName;
        if (arguments.iniFile.has_value()) {
            iniFileName = FileNameFromConsole(*arguments.iniFile);
            // A mistyped name must not quietly fall back on the default files of the current
            // folder, which the command would then overwrite.
            std::error_code ec;
            // The error_code overload does not throw, and a path whose existence cannot be checked
            // is refused like a missing one.
            if (!std::filesystem::exists(Sumirel::NativePath(iniFileName), ec)) {
                return InputFailure(err, Say(CliMessages::kIniMissing, {Sjis(*arguments.iniFile)}));
            }
        } else {
            iniFileName = Sumirel::SettingsFileName();
        }
        if (arguments.command == Command::Write) {
            return Write(arguments, iniFileName, in, out, err);
        }
        if (arguments.command == Command::List) {
            return ListEntries(iniFileName, out, err);
        }
        if (arguments.command == Command::Edit || arguments.command == Command::Delete) {
            return ChangeEntry(arguments, iniFileName, in, out, err);
        }
        if (arguments.command == Command::Upload) {
            return Upload(iniFileName, {arguments.dryRun, arguments.all, arguments.offline},
                          arguments.passwordFile, out, err);
        }
        if (arguments.command == Command::Password) {
            return PasswordCommand({arguments.dial, arguments.forget}, iniFileName, in, out, err);
        }
        if (arguments.command == Command::Image) {
            return Pictures(arguments.files, iniFileName, out, err);
        }
        if (arguments.command == Command::Trust) {
            return Trust(iniFileName, arguments.fingerprint, in, out, err);
        }
        // Any command not matched above runs a rebuild.
        return Rebuild(iniFileName, out, err);
    } catch (const Sumirel::PlatformError& error) {
        // Platform errors print their own lines without the program prefix, while other exceptions
        // get it; both fall through to status 2.
        WriteLines(err, error.what());
    } catch (const std::exception& error) {
        err << kProgram;
        WriteLines(err, error.what());
    }
    return kNotDone;
}

}  // namespace SumirelCli
