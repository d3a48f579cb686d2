#pragma once
// The Write and Rebuild commands: thin sequences over the diary file, the page builder and
// the target files, asking and telling the user through an interface the caller supplies.

#include <string>

#include "diary/DiaryFile.h"
#include "diary/Reporter.h"
#include "settings/Settings.h"

namespace Sumirel {

class CommandUi : public Reporter {
public:
    // A Yes/No question with the caption "警告"; true only for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The closing message, in a box titled with the application's title.
    virtual void ShowClosingMessage(const std::string& message) = 0;
};

enum class CommandResult {
    NotRun,     // a file name was missing or a question was declined; nothing was written
    Succeeded,  // the page, the feed (when one is set) and every target file were written
    // Rebuild: a damaged diary or template, or a feed without a usable Url, was reported.
    // Write: the entry is stored in the diary, but the page, the feed or a target file could
    // not be completed (damage or a file error, reported through ShowError); a rebuild
    // finishes the job.
    Failed,
};

// Regenerates everything the diary is shown in: the page and its month pages, then (only when
// they were built) the feed and the target files. False after damage or a feed without a
// usable Url was reported; file errors travel out as FileError. The caller holds the lock.
// `diaryText`, when given, is the diary file's text as the caller just stored it (line breaks
// normalised), so that none of the files built from it needs to read it again.
bool RebuildPageAndTargets(const Settings& settings, Reporter& reporter,
                           const std::string* diaryText = nullptr);

// Refuses settings that give two roles to one file (CheckFileRoles). Asks before an entry
// without title or contents, one equal to the diary's newest entry, and one whose Write would
// drop text standing above the diary's first entry. Then, holding the diary's WriterLock,
// keeps a backup of the diary (BackupCount; always when text is dropped), stores the entry on
// top of it, rebuilds the page with its month pages, the feed and the target files (the feed
// right after the pages), and closes with "書き込み完了" or "書き込み失敗". Errors before the
// entry is stored (two roles on one file, the lock, the backup, reading the diary) travel out
// as PlatformError, with nothing changed.
CommandResult WriteCommand(const Settings& settings, const SDiary& entry, CommandUi& ui);

// Refuses settings that give two roles to one file (PlatformError, nothing changed), then
// rebuilds the page with its month pages, the feed and the target files from the diary as it
// stands, holding the diary's WriterLock; closes with "再構築しました" on success, with
// nothing more on failure.
CommandResult RebuildCommand(const Settings& settings, CommandUi& ui);

}  // namespace Sumirel
