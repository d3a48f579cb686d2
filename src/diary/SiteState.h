#pragma once
// What the month pages were last built from, so that a Write renders only the month pages
// whose inputs changed: the new entry's month and the months whose links changed. Rendering
// is deterministic, so a page whose inputs (template, line prefix and suffix, links, the
// month's blocks and anchors) give the digest it was written from, and whose file still has
// the size and time stamp it had then, holds exactly the bytes a new rendering would give.
//
// The record is a small file beside the diary (".Diary.txt.site"). It only saves work: a
// record that is missing, unreadable or from another version means every page is rendered
// and compared again, and one that cannot be written is left as it was.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace Sumirel {

// A 64-bit hash of bytes for telling inputs apart, eight bytes at a time; not for ids.
std::uint64_t FastHash(std::string_view bytes);

class SiteState {
public:
    // Reads the record beside the settings' diary.
    explicit SiteState(const Settings& settings);

    // True when the page was written from inputs with this digest and its file is unchanged;
    // the page is then remembered for the next build as it is.
    bool Fresh(const std::string& pageFile, std::uint64_t digest);

    // Keeps the page's digest with its file's present size and time stamp for the next build.
    void Remember(const std::string& pageFile, std::uint64_t digest);

    // Replaces the record with the pages remembered in this build, when it differs.
    void Save();

private:
    struct Page {
        std::uint64_t digest = 0;
        std::uintmax_t size = 0;
        std::int64_t stamp = 0;  // last write time, in the file clock's ticks
        bool operator==(const Page&) const = default;
    };
    static bool Stat(const std::string& pageFile, Page& page);

    std::string fileName_;
    std::map<std::string, Page> read_;
    std::map<std::string, Page> kept_;
};

}  // namespace Sumirel
