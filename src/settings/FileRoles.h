#pragma once
// Each file of a diary in one role: the diary, the template, the page, the feed and each
// target file must be different files, or one command would write over another's file (a
// page written over the diary loses every entry).

#include "settings/Settings.h"

namespace Sumirel {

// Throws PlatformError naming the first two roles that fall on one file: the same path once
// links, "." and ".." are resolved, or the same file (device and inode) where it exists.
// Empty names play no role; a target file listed twice is no clash.
void CheckFileRoles(const Settings& settings);

}  // namespace Sumirel
