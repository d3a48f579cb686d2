#pragma once
// Copies of a file kept before it is replaced, so that a bad Save or Write can be undone by
// hand: the folder "backup" beside the file holds "<file name>.<YYYYMMDD-HHMMSS-mmm>" (local
// time to the millisecond). Each new copy gets a name that sorts after every copy already
// there, even within one millisecond or when the clock went back, so the names sort in the
// order the copies were made, and pruning by name removes the oldest.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace Sumirel {

// How many copies a negative count keeps: the settings' default.
inline constexpr int kDefaultBackupCount = 10;

// Copies the file as it stands into its backup folder (atomically, with the file's own
// permissions), then removes the oldest copies of it until `keep` are left, never the copy
// just made. Nothing is copied when the file does not exist yet; with `keep` 0 none is made
// unless `always` is set, and the old ones are removed; a negative `keep` means the default.
// Returns the copy's name, empty when none was made. Throws FileError; the file itself is
// never touched.
std::string KeepBackup(
    const std::string& fileName, int keep, bool always = false,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The same for a caller that has just read the file whole (under the writer lock): `content`
// is what it holds, copied without reading it again.
std::string KeepBackupOf(const std::string& fileName, std::string_view content, int keep,
                         bool always);

// The names of the file's copies in its backup folder, oldest first.
std::vector<std::string> BackupsOf(const std::string& fileName);

}  // namespace Sumirel
