#pragma once
// Correcting and removing a past entry: the companions of the Write command for an entry that
// is already in the diary. Each replaces only that entry's block, under the diary's lock and
// after a backup copy of the diary, then regenerates everything a Write regenerates.

#include "diary/Commands.h"
#include "diary/PastEntries.h"

namespace Sumirel {

// Refuses settings without a diary or page file (NotRun) and settings that give two roles to
// one file (PlatformError). An edit asks before an entry without title or contents, as Write
// does; a removal asks whether to remove. Then, holding the diary's WriterLock, keeps a backup
// of the diary (always, since past text is changed), applies the change, rebuilds the page
// with its month pages, the feed and the target files, and closes with "書き込み完了" (edit)
// or "削除しました" (removal), or "書き込み失敗" when the diary was changed but the rest could
// not be completed. An unknown anchor, a block that changed since it was opened and a damaged
// diary are reported through ShowError, with nothing changed (NotRun). Errors before the
// diary is replaced travel out as PlatformError, with nothing changed.
CommandResult ChangeEntryCommand(const Settings& settings, const EntryChange& change,
                                 CommandUi& ui);

}  // namespace Sumirel
