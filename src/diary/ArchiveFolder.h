#pragma once
// Where the month pages go: the [Archive] Folder of the settings, which must lie inside the
// diary page's folder (or be that folder), since the pages link to each other by relative
// addresses and go up to the site beside the diary page.

#include <string>

#include "settings/Settings.h"

namespace Sumirel {

struct ArchivePlace {
    std::string Folder;    // the month pages' folder as a file name; empty: no month pages
    std::string FromPage;  // the way from the diary page to it: "archive/", or "" beside it
};

// The folder of the settings as a file name. A relative name is taken as every other
// relative file name of the settings is.
std::string ArchiveFolderName(const Settings& settings);

// The month pages' place; an empty Folder when the settings name none. Throws FormatError
// when the folder is not inside the diary page's folder.
ArchivePlace LocateArchive(const Settings& settings);

}  // namespace Sumirel
