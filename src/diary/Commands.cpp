#include "diary/Commands.h"

#include <cstddef>
#include <optional>

#include "diary/Feed.h"
#include "diary/FormatError.h"
#include "diary/Messages.h"
#include "diary/SiteBuilder.h"
#include "diary/TargetFiles.h"
#include "platform/Backups.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"
#include "platform/WriterLock.h"
#include "settings/FileRoles.h"

namespace Sumirel {

// The feed is the page's companion, made from the same diary and the page's title, so it comes
// right after the page: a target file that cannot be written then leaves the two in step. A
// feed that could not be made (its Url missing) does not keep the target files from being
// updated, but the command reports the failure.
bool RebuildPageAndTargets(const Settings& settings, Reporter& reporter,
                           const std::string* diaryText) {
    SiteOutcome site;
    if (!BuildSite(settings, reporter, site, diaryText)) {
        return false;
    }
    const bool feedWritten =
        WriteFeed(settings, site.PageText, reporter, site.EntryLinks, diaryText);
    const bool targetsUpdated = UpdateTargetFiles(settings.DiaryFileName, settings.OtherFiles,
                                                  settings.AddStrings, reporter, diaryText);
    return feedWritten && targetsUpdated;
}

namespace {

// True when the entry equals the diary's newest one, field by field. A damaged diary is no
// duplicate: the page build reports it after the write.
bool RepeatsNewestEntry(const std::optional<std::string>& diaryText, const SDiary& entry,
                        Reporter& reporter) {
    if (!diaryText) {
        return false;
    }
    std::optional<SDiary> newest;
    try {
        newest = NewestEntry(*diaryText, reporter);
    } catch (const FormatError&) {
        return false;
    }
    // The stored contents end with the line break that closes their last line.
    const SDiary stored = StoredForm(entry);
    return newest && newest->Date == stored.Date && newest->Wheather == stored.Wheather &&
           newest->Title == stored.Title && newest->Contents == stored.Contents + "\r\n";
}

// The lines of the diary that a Write would drop: text above its first entry.
std::size_t LinesAWriteDrops(const std::optional<std::string>& diaryText, Reporter& reporter) {
    return diaryText ? LinesBeforeFirstEntry(*diaryText, reporter) : 0;
}

bool MayDrop(std::size_t lines, CommandUi& ui) {
    return lines == 0 || ui.AskYesNo(Messages::AskDropLines(lines));
}

}  // namespace

CommandResult WriteCommand(const Settings& settings, const SDiary& entry, CommandUi& ui) {
    if (settings.DiaryFileName.empty() || settings.HtmlFileName.empty()) {
        return CommandResult::NotRun;
    }
    CheckFileRoles(settings);
    // Read once for the questions (which look at its head only); read again under the lock
    // for the write itself.
    std::optional<std::string> diaryText = ReadFileIfPresent(settings.DiaryFileName);
    bool goOn = true;
    if (entry.Title.empty()) {
        goOn = ui.AskYesNo(Messages::kAskNoTitle);
    }
    if (goOn && entry.Contents.empty()) {
        goOn = ui.AskYesNo(Messages::kAskNoContents);
    }
    // Asked before the lock is taken, so that a question left open holds up no other writer;
    // a writer that slips in meanwhile only makes the question moot.
    if (goOn && RepeatsNewestEntry(diaryText, entry, ui)) {
        goOn = ui.AskYesNo(Messages::kAskDuplicate);
    }
    const std::size_t dropAllowed = LinesAWriteDrops(diaryText, ui);
    if (goOn) {
        goOn = MayDrop(dropAllowed, ui);
    }
    if (!goOn) {
        return CommandResult::NotRun;
    }
    const WriterLock lock(settings.DiaryFileName);
    // Another writer may have changed the diary while the questions were open.
    diaryText.reset();
    // Storing the entry needs the file, as it always has: a missing one is reported here.
    diaryText = ReadWholeFile(settings.DiaryFileName);
    const std::size_t dropped = LinesAWriteDrops(diaryText, ui);
    if (dropped != dropAllowed && !MayDrop(dropped, ui)) {
        return CommandResult::NotRun;
    }
    // Text that the Write drops survives in a copy, even where no copies are kept otherwise.
    KeepBackupOf(settings.DiaryFileName, *diaryText, settings.BackupCount, dropped > 0);
    // A diary Sumirel wrote has CR LF line breaks already and is taken as it is, uncopied.
    *diaryText = NormalizeLineBreaks(std::move(*diaryText));
    const std::string stored = WriteEntry(settings.DiaryFileName, *diaryText, entry, ui);
    diaryText.reset();
    // From here on the entry is stored: a failure must say so, not look as if nothing
    // happened, or the user writes the entry a second time.
    bool ok = false;
    try {
        ok = RebuildPageAndTargets(settings, ui, &stored);
    } catch (const PlatformError& error) {
        ui.ShowError(error.what());
    }
    ui.ShowClosingMessage(ok ? Messages::kWriteDone : Messages::kWriteFailed);
    return ok ? CommandResult::Succeeded : CommandResult::Failed;
}

CommandResult RebuildCommand(const Settings& settings, CommandUi& ui) {
    CheckFileRoles(settings);
    std::optional<WriterLock> lock;
    if (!settings.DiaryFileName.empty()) {
        lock.emplace(settings.DiaryFileName);
    }
    if (!RebuildPageAndTargets(settings, ui)) {
        return CommandResult::Failed;
    }
    ui.ShowClosingMessage(Messages::kRebuilt);
    return CommandResult::Succeeded;
}

}  // namespace Sumirel
