/*
 * Runs the list, edit and delete commands on the diary that the settings file names. ListEntries
 * parses the diary with ListPastEntries and prints one tab-separated line per entry. ChangeEntry
 * reads standard input and the option values first for an edit, then loads the settings, finds the
 * entry by its anchor in a fresh parse and hands the change to ChangeEntryCommand. Refusals that
 * leave the files untouched go through NotDone, which ends the message with "nothing was changed"
 * and returns status 2.
 */
#include "cli/PastEntriesCli.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "cli/ConsoleText.h"
#include "cli/ConsoleUi.h"
#include "cli/RunCli.h"
#include "diary/EntryCommands.h"
#include "diary/FormatError.h"
#include "diary/PastEntries.h"
#include "platform/FileIO.h"
#include "settings/LoadSettings.h"

namespace SumirelCli {

namespace {

constexpr char kProgram[] = "sumirel-cli: ";

int NotDone(std::ostream& err, const std::string& message) {
    err << kProgram << message << "; nothing was changed\n";
    return kNotDone;
}

// One field on one line of the list.
std::string ListField(const std::string& shiftJis) {
    std::string text = ConsoleFromShiftJis(shiftJis);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// The settings' diary and page, which the commands need; a message naming the empty key.
std::optional<std::string> MissingFileKey(const Sumirel::Settings& settings, bool needsPage) {
    // The diary is checked first, so with both keys empty the message names DiaryFileName; list
    // passes false because it reads only the diary.
    if (settings.DiaryFileName.empty()) {
        return "DiaryFileName";
    }
    if (needsPage && settings.HtmlFileName.empty()) {
        return "HtmlFileName";
    }
    return std::nullopt;
}

int EmptyKey(std::ostream& err, const std::string& key, const std::string& iniFileName) {
    return NotDone(err, "[Files] " + key + " is empty in the settings file \"" +
                            ConsoleFromShiftJis(iniFileName) + "\"");
}

}  // namespace

int ListEntries(const std::string& iniFileName, std::ostream& out, std::ostream& err) {
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    if (const auto key = MissingFileKey(settings, false)) {
        return EmptyKey(err, *key, iniFileName);
    }
    const std::optional<std::string> text = Sumirel::ReadFileIfPresent(settings.DiaryFileName);
    if (!text) {
        return kSucceeded;  // no diary yet: no entries
    }
    ConsoleUi ui(out, err);
    std::vector<Sumirel::PastEntry> entries;
    try {
        // A damaged diary prints the parser's message and exits with status 1, without the
        // nothing-changed clause.
        entries = Sumirel::ListPastEntries(*text, settings.Separators, ui);
    } catch (const Sumirel::FormatError& error) {
        WriteLines(err, error.what());
        return kFormatError;
    }
    for (const Sumirel::PastEntry& entry : entries) {
        out << ListField(entry.Entry.Date) << '\t' << entry.Anchor << '\t'
            << ListField(entry.Entry.Title) << '\n';
    }
    out.flush();
    return kSucceeded;
}

int ChangeEntry(const CliArguments& arguments, const std::string& iniFileName, std::istream& in,
                std::ostream& out, std::ostream& err) {
    // Any command routed here other than Edit acts as a delete: no contents are read and no
    // replacement is set, so the command gets only the anchor.
    const bool edit = arguments.command == Command::Edit;
    Sumirel::EntryChange change;
    change.Anchor = *arguments.anchor;
    std::optional<std::string> contents;
    if (edit) {
        // Standard input is read whole and checked before the settings are loaded; only a stream
        // failure or invalid UTF-8 is refused here, not an empty input.
        const std::string input{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        if (in.bad()) {
            return NotDone(err, "standard input could not be read");
        }
        contents = ShiftJisFromConsole(ContentsFromInput(input));
        if (!contents) {
            return NotDone(err, "standard input is not valid UTF-8");
        }
    }
    const Sumirel::Settings settings = Sumirel::LoadSettings(iniFileName);
    if (const auto key = MissingFileKey(settings, true)) {
        return EmptyKey(err, *key, iniFileName);
    }
    ConsoleUi ui(out, err);
    if (edit) {
        // The fields not given keep the entry's own, read as the entry stands now; the
        // command checks under the lock that it still stands so.
        std::vector<Sumirel::PastEntry> entries;
        try {
            // Unlike in list, a damaged diary here is refused through NotDone with status 2,
            // because the change has not started yet.
            entries = Sumirel::ListPastEntries(Sumirel::ReadWholeFile(settings.DiaryFileName),
                                               settings.Separators, ui);
        } catch (const Sumirel::FormatError& error) {
            WriteLines(err, error.what());
            return NotDone(err, "the diary file is damaged");
        }
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.Anchor == change.Anchor; });
        if (found == entries.end()) {
            return NotDone(err, "no entry has the anchor \"" + change.Anchor + "\" (see list)");
        }
        Sumirel::SDiary entry = found->Entry;
        entry.Contents = std::move(*contents);
        // Each row ties an option to the field of the copied entry that it overrides; the array is
        // const, but its references still write into entry. A value that is not UTF-8 stops the
        // command with status 2, and the partly changed copy is dropped.
        const struct {
            const char* option;
            const std::optional<std::string>& given;
            std::string& field;
        } fields[] = {
            {"--date", arguments.date, entry.Date},
            {"--weather", arguments.weather, entry.Wheather},
            {"--title", arguments.title, entry.Title},
        };
        for (const auto& f : fields) {
            if (!f.given) {
                continue;
            }
            std::optional<std::string> converted = ShiftJisFromConsole(*f.given);
            if (!converted) {
                return NotDone(err,
                               std::string("the value of ") + f.option + " is not valid UTF-8");
            }
            f.field = std::move(*converted);
        }
        change.ExpectedBlock = found->Block;
        change.Replacement = std::move(entry);
    }
    switch (Sumirel::ChangeEntryCommand(settings, change, ui)) {
        case Sumirel::CommandResult::Succeeded:
            return kSucceeded;
        // Failed means the diary was already rewritten, so the status is 1 and the message sends
        // the user to rebuild instead of saying that nothing changed.
        case Sumirel::CommandResult::Failed:
            err << kProgram
                << "the diary file is changed, but the page, the feed or a target file was not "
                   "completed; fix the cause and run 'sumirel-cli rebuild' to finish\n";
            return kFormatError;
        case Sumirel::CommandResult::NotRun:
            break;
    }
    return NotDone(err, std::string("the ") + (edit ? "edit" : "delete") + " command did not run");
}

}  // namespace SumirelCli
