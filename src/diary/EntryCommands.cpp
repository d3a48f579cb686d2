/*
 * Edits or removes one past entry. It checks the settings and asks the user, then under the
 * diary's writer lock reads the diary, applies the change, keeps a backup, writes the new text and
 * rebuilds the pages. A FormatError, NotFound or Moved ends the command before the file is
 * touched.
 */
#include "diary/EntryCommands.h"

#include "diary/FormatError.h"
#include "diary/Messages.h"
#include "platform/Backups.h"
#include "platform/FileIO.h"
#include "platform/WriterLock.h"
#include "settings/FileRoles.h"

namespace Sumirel {

namespace {

bool MayChange(const EntryChange& change, CommandUi& ui) {
    // No replacement means a removal. An edit asks once about an empty title and once about empty
    // contents, and a refusal to either ends it.
    if (!change.Replacement) {
        return ui.AskYesNo(Messages::kAskDelete);
    }
    if (change.Replacement->Title.empty() && !ui.AskYesNo(Messages::kAskNoTitle)) {
        return false;
    }
    return !change.Replacement->Contents.empty() || ui.AskYesNo(Messages::kAskNoContents);
}

}  // namespace

CommandResult ChangeEntryCommand(const Settings& settings, const EntryChange& change,
                                 CommandUi& ui) {
    if (settings.DiaryFileName.empty() || settings.HtmlFileName.empty()) {
        return CommandResult::NotRun;
    }
    CheckFileRoles(settings);
    // Asked before the lock is taken, so that an open question holds up no other writer.
    if (!MayChange(change, ui)) {
        return CommandResult::NotRun;
    }
    const WriterLock lock(settings.DiaryFileName);
    // The read happens under the lock, so no other writer can change the diary between this read
    // and the write below.
    std::string text = ReadWholeFile(settings.DiaryFileName);
    EntryChangeOutcome outcome;
    try {
        outcome = ApplyEntryChange(text, settings.Separators, change, ui);
    } catch (const FormatError& error) {
        ui.ShowError(error.what());
        return CommandResult::NotRun;
    }
    if (outcome == EntryChangeOutcome::NotFound) {
        ui.ShowError(Messages::kEntryNotFound + change.Anchor);
        return CommandResult::NotRun;
    }
    if (outcome == EntryChangeOutcome::Moved) {
        ui.ShowError(Messages::kEntryChanged);
        return CommandResult::NotRun;
    }
    // The backup comes before the atomic write, so the previous text survives the replacement.
    KeepBackup(settings.DiaryFileName, settings.BackupCount, true);
    WriteFileAtomic(settings.DiaryFileName, text);
    // From here on the diary is changed: a failure must say so.
    bool ok = false;
    try {
        // Only PlatformError is caught here. ok then stays false, kWriteFailed is shown and the
        // result is Failed.
        ok = RebuildPageAndTargets(settings, ui);
    } catch (const PlatformError& error) {
        ui.ShowError(error.what());
    }
    ui.ShowClosingMessage(!ok                  ? Messages::kWriteFailed
                          : change.Replacement ? Messages::kWriteDone
                                               : Messages::kDeleted);
    return ok ? CommandResult::Succeeded : CommandResult::Failed;
}

}  // namespace Sumirel
