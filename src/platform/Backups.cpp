/*
 * Keeps timestamped copies of a file in a "backup" folder beside it and prunes the oldest.
 * KeepCopy does the work for both entry points: it stats the file, takes a stamp from the clock,
 * moves the stamp past the newest existing copy when needed, writes the copy atomically, then
 * lists the copies again and removes the oldest beyond the count. Copies is the one place that
 * recognises and orders copy names, through ParseCopy. StampAfter steps a parsed name by one
 * millisecond, so both must agree on the name's layout.
 */
#include "Backups.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "FileIO.h"

namespace Sumirel {

namespace {

namespace fs = std::filesystem;

fs::path BackupFolder(const fs::path& file) {
    return file.parent_path() / "backup";
}

// The order of a copy's name after "<file name>.": its second, then its millisecond. Names
// of earlier versions ("YYYYMMDD-HHMMSS", then "-2", "-3"… within one second) sort before
// the copies of their second that carry milliseconds, among themselves by their number.
struct CopyOrder {
    std::string stamp;  // YYYYMMDD-HHMMSS
    long sub = 0;       // the millisecond; -1000 + N for the older "-N" names
    bool operator<(const CopyOrder& other) const {
        return std::tie(stamp, sub) < std::tie(other.stamp, other.sub);
    }
};

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts "YYYYMMDD-HHMMSS", optionally followed by "-" and one to nine digits; any other name is
// no copy. A bare stamp gets -999, so it sorts first within its second, just before "-2" (-998).
bool ParseCopy(std::string_view rest, CopyOrder& order) {
    if (rest.size() < 15 || !AllDigits(rest.substr(0, 8)) || rest[8] != '-' ||
        !AllDigits(rest.substr(9, 6))) {
        return false;
    }
    order.stamp = std::string(rest.substr(0, 15));
    order.sub = -1000 + 1;
    if (rest.size() == 15) {
        return true;
    }
    const std::string_view suffix = rest.substr(15);
    if (suffix.size() < 2 || suffix.size() > 10 || suffix[0] != '-' ||
        !AllDigits(suffix.substr(1))) {
        return false;
    }
    const long number = std::stol(std::string(suffix.substr(1)));
    // Exactly three digits mean a millisecond, so "-007" is millisecond 7, while "-7" is the older
    // name number 7 (-993).
    if (suffix.size() == 4) {
        order.sub = number;  // three digits: the millisecond
        return true;
    }
    // Numbers above 999 are capped, so an older name stays below every millisecond; "-1" is
    // refused.
    order.sub = -1000 + std::min(number, 999L);
    return number >= 2;
}

std::vector<std::pair<CopyOrder, fs::path>> Copies(const fs::path& file) {
    std::vector<std::pair<CopyOrder, fs::path>> copies;
    const std::string prefix = file.filename().native() + ".";
    std::error_code ec;
    // A missing or unreadable folder yields no copies, and an error while iterating ends the
    // listing early.
    for (fs::directory_iterator it(BackupFolder(file), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().native();
        CopyOrder order;
        if (name.starts_with(prefix) &&
            ParseCopy(std::string_view(name).substr(prefix.size()), order)) {
            copies.emplace_back(order, it->path());
        }
    }
    std::sort(copies.begin(), copies.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return copies;
}

std::string FormatStamp(const std::tm& fields, long millisecond) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03ld", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  millisecond);
    return text;
}

std::string Stamp(std::chrono::system_clock::time_point now) {
    const auto sinceEpoch = now.time_since_epoch();
    // Flooring instead of truncating keeps the millisecond within 0 to 999, even for a time before
    // the epoch.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const long millisecond = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count());
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    ::localtime_r(&time, &local);
    return FormatStamp(local, millisecond);
}

// The stamp one millisecond after a copy's order. The calendar fields are stepped as if they
// were UTC, which is plain calendar arithmetic: no daylight-saving gap gets in the way.
std::string StampAfter(const CopyOrder& order) {
    std::tm fields{};
    // Only stamps that ParseCopy accepted reach this, so all six fields are digits.
    std::sscanf(order.stamp.c_str(), "%4d%2d%2d-%2d%2d%2d", &fields.tm_year, &fields.tm_mon,
                &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec);
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // A copy of 12:05:59 with millisecond 999 becomes 12:06:00, millisecond 000, through the
    // roll-over below. An older "-3" name (-997) becomes millisecond 0 of its own second.
    long millisecond = order.sub + 1;
    if (millisecond < 0) {
        millisecond = 0;  // after an older name of that second
    }
    if (millisecond > 999) {
        millisecond = 0;
        std::time_t time = ::timegm(&fields) + 1;
        ::gmtime_r(&time, &fields);
    }
    return FormatStamp(fields, millisecond);
}

std::string KeepCopy(const std::string& fileName, const std::string_view* given, int keep,
                     bool always, std::chrono::system_clock::time_point now) {
    if (keep < 0) {
        keep = kDefaultBackupCount;
    }
    const fs::path file = NativePath(fileName);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};  // nothing to keep yet
    }
    const fs::path folder = BackupFolder(file);
    fs::path made;
    if (keep > 0 || always) {
        // Without given content, the file is read whole here, before the folder is made, so a
        // failed read throws with nothing created.
        const std::string read = given != nullptr ? std::string() : ReadWholeFile(fileName);
        const std::string_view content = given != nullptr ? *given : std::string_view(read);
        std::error_code ec;
        fs::create_directory(folder, ec);
        if (ec) {
            throw FileError(FileError::Operation::Write, TextFromNativePath(folder), ec.message());
        }
        const std::string prefix = file.filename().native() + ".";
        std::string stamp = Stamp(now);
        const auto existing = Copies(file);
        CopyOrder order;
        // The fresh stamp always has three millisecond digits, so its sub is its millisecond.
        ParseCopy(stamp, order);
        // For example, a newest copy at millisecond 500 with the clock also at 500 gives 501.
        if (!existing.empty() && !(existing.back().first < order)) {
            // Within the newest copy's millisecond, or the clock went back.
            stamp = StampAfter(existing.back().first);
        }
        made = folder / (prefix + stamp);
        // A name taken by something that is no copy (it would sort wrongly otherwise).
        while (fs::exists(fs::symlink_status(made, ec))) {
            ParseCopy(stamp, order);
            stamp = StampAfter(order);
            made = folder / (prefix + stamp);
        }
        // The file's permission bits are passed as the mode for a new file, so the copy gets them
        // less the umask.
        WriteFileAtomic(TextFromNativePath(made), content, info.st_mode & 0777);
    }
    auto copies = Copies(file);
    // With keep 3 and five copies the excess is two, so the two oldest go; the copy just made is
    // skipped even when it is among them.
    std::size_t excess = copies.size() > static_cast<std::size_t>(keep)
                             ? copies.size() - static_cast<std::size_t>(keep)
                             : 0;
    for (std::size_t i = 0; i < copies.size() && excess > 0; ++i) {
        if (!made.empty() && copies[i].second == made) {
            continue;
        }
        std::error_code ec;
        // A copy that cannot be removed still counts against the excess, so no newer copy is
        // removed in its place.
        fs::remove(copies[i].second, ec);
        --excess;
    }
    return made.empty() ? std::string() : TextFromNativePath(made);
}

}  // namespace

std::string KeepBackup(const std::string& fileName, int keep, bool always,
                       std::chrono::system_clock::time_point now) {
    return KeepCopy(fileName, nullptr, keep, always, now);
}

std::string KeepBackupOf(const std::string& fileName, std::string_view content, int keep,
                         bool always) {
    return KeepCopy(fileName, &content, keep, always, std::chrono::system_clock::now());
}

std::vector<std::string> BackupsOf(const std::string& fileName) {
    std::vector<std::string> names;
    // Copies gets a native path here, and each name found is turned back into Shift-JIS text.
    for (const auto& [order, path] : Copies(NativePath(fileName))) {
        names.push_back(TextFromNativePath(path));
    }
    return names;
}

}  // namespace Sumirel
