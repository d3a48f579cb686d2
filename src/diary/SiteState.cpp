/*
 * Records, for each page file, the digest of what it was rendered from with the file's size and
 * write time, so a later build can spot an unchanged page without rendering it. The constructor
 * loads the record into read_. Fresh and Remember fill kept_ during a build, and Save writes kept_
 * back, so pages that are neither fresh nor remembered drop out. An unreadable record only means
 * the pages are rendered again.
 */
#include "diary/SiteState.h"

#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace Sumirel {

namespace {

// Raised whenever what a page is made from, or how, changes meaning.
constexpr char kHeader[] = "sumirel month pages 1";

constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Copies eight bytes whatever their alignment; the word's value follows the machine's byte order.
std::uint64_t Word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

std::uint64_t FastHash(std::string_view bytes) {
    // Four lanes, so that the multiplications of neighbouring words overlap.
    std::uint64_t lane[4] = {bytes.size(), kMultiplier, ~kMultiplier, 0x2545f4914f6cdd1dULL};
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 32; p += 32, left -= 32) {
        for (int i = 0; i < 4; ++i) {
            lane[i] = (lane[i] ^ Word(p + 8 * i)) * kMultiplier;
            lane[i] ^= lane[i] >> 29;
        }
    }
    // The last 0 to 31 bytes are padded with zeros and always mixed in, even when none are left.
    // Because lane[0] starts from the size, "a" and "a" followed by a zero byte still differ.
    char tail[32] = {};
    std::memcpy(tail, p, left);
    for (int i = 0; i < 4; ++i) {
        lane[i] = (lane[i] ^ Word(tail + 8 * i)) * kMultiplier;
    }
    return Mix(lane[0] ^ Mix(lane[1] ^ Mix(lane[2] ^ Mix(lane[3]))));
}

SiteState::SiteState(const Settings& settings) {
    if (settings.DiaryFileName.empty()) {
        return;
    }
    const std::filesystem::path diary = NativePath(settings.DiaryFileName);
    fileName_ =
        TextFromNativePath(diary.parent_path() / ("." + diary.filename().string() + ".site"));
    std::optional<std::string> text;
    try {
        text = ReadFileIfPresent(fileName_);
    } catch (const PlatformError&) {
        return;
    }
    if (!text) {
        return;
    }
    std::istringstream in(*text);
    std::string line;
    // A missing or different header drops the whole record, so every Fresh answers false.
    if (!std::getline(in, line) || line != kHeader) {
        return;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Page page;
        std::string name;
        // Each line holds a hex digest, a decimal size, a stamp, one space and then the name up to
        // the line's end, so names may hold spaces. Lines that do not read are skipped, and a
        // repeated name keeps its last line.
        if (fields >> std::hex >> page.digest >> std::dec >> page.size >> page.stamp &&
            fields.get() == ' ' && std::getline(fields, name)) {
            read_[name] = page;
        }
    }
}

bool SiteState::Stat(const std::string& pageFile, Page& page) {
    std::error_code ec;
    const std::filesystem::path path = NativePath(pageFile);
    page.size = std::filesystem::file_size(path, ec);
    if (ec) {
        return false;
    }
    page.stamp = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    return !ec;
}

bool SiteState::Fresh(const std::string& pageFile, std::uint64_t digest) {
    const auto it = read_.find(pageFile);
    Page now;
    now.digest = digest;
    // Not fresh when the page has no record, its file cannot be stat'd, or its digest, size or
    // stamp differ.
    if (it == read_.end() || !Stat(pageFile, now) || !(now == it->second)) {
        return false;
    }
    kept_[pageFile] = now;
    return true;
}

void SiteState::Remember(const std::string& pageFile, std::uint64_t digest) {
    Page page;
    page.digest = digest;
    if (Stat(pageFile, page)) {
        kept_[pageFile] = page;
    }
}

void SiteState::Save() {
    // Nothing is written when this build kept exactly what was read.
    if (fileName_.empty() || kept_ == read_) {
        return;
    }
    std::ostringstream out;
    out << kHeader << "\n";
    for (const auto& [name, page] : kept_) {
        out << std::hex << page.digest << std::dec << " " << page.size << " " << page.stamp << " "
            << name << "\n";
    }
    try {
        WriteFileAtomic(fileName_, out.str());
        // read_ follows the saved record, so a second Save without changes writes nothing.
        read_ = kept_;
    } catch (const PlatformError&) {
        // Only work is lost: the next build renders and compares every page again.
    }
}

}  // namespace Sumirel
