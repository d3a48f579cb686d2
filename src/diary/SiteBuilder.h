#pragma once
// The whole generated site of the diary: the diary page and, when the settings name a folder
// for them, one page per month (Folder/YYYYMM.html, and misc.html for entries whose date does
// not read), each from the month pages' template with that month's entries in diary order.
// Every file is written only when its bytes change, so a Write rewrites the diary page, the
// page of the new entry's month and the pages whose links to the months before and after
// changed, and leaves older months alone.

#include <string>
#include <vector>

#include "diary/Reporter.h"
#include "settings/Settings.h"

namespace Sumirel {

struct SiteOutcome {
    std::string PageText;  // the diary page as generated
    // The newest entries' addresses on their month pages, relative to the diary page, as many
    // as the feed holds; empty without month pages.
    std::vector<std::string> EntryLinks;
};

// Builds and writes the month pages, then the diary page. False after a damaged template or
// diary, or a month pages' folder outside the page's folder, was reported; nothing is written
// then. File errors travel out as FileError.
// `diaryText`, when given, is the diary file's text as the caller just read or wrote it,
// line breaks normalised, so that the file is not read again.
bool BuildSite(const Settings& settings, Reporter& reporter, SiteOutcome& outcome,
               const std::string* diaryText = nullptr);

}  // namespace Sumirel
