#pragma once
// Where the copies of an entry's pictures go, and the day their names begin with.

#include <string>

#include "diary/FeedDates.h"
#include "settings/Settings.h"

namespace Sumirel {

// The picture folder of the settings as a full path: a relative Folder is taken in the
// diary page's folder (not the diary's, as the other names), since the page links the
// pictures and the site holds them beside it. Throws PlatformError when the folder lies
// outside the page's folder, where the site would have no place for it.
std::string PictureFolder(const Settings& settings);

// The folder of the diary page, as a full path.
std::string PageFolder(const Settings& settings);

// "20241213": the entry's date when its text reads with the separators, else `today`.
std::string PictureStem(const std::string& dateText, const DateSeparator& separators,
                        const CivilDate& today);

}  // namespace Sumirel
