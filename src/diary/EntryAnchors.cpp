/*
 * Builds entry anchors and month keys from a parsed date, or from a hash of the block when there
 * is no date, and numbers anchors that repeat.
 */
#include "diary/EntryAnchors.h"

#include <unordered_map>

#include "diary/EntryId.h"

namespace Sumirel {

namespace {

// Appends the number in exactly `digits` decimal digits (years run from 1 to 9999).
void AppendDigits(std::string& out, int number, int digits) {
    // digits must be 1 to 4, the buffer's size. A wider number keeps only its lowest digits, so
    // 12345 in 4 digits gives "2345".
    char text[4];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    out.append(text, static_cast<std::size_t>(digits));
}

}  // namespace

std::string AnchorBase(std::string_view block, const std::optional<CivilDate>& date) {
    std::string anchor;
    if (date) {
        anchor = "d";
        AppendDigits(anchor, date->Year, 4);
        AppendDigits(anchor, date->Month, 2);
        AppendDigits(anchor, date->Day, 2);
    } else {
        static constexpr char kHex[] = "0123456789abcdef";
        const std::uint64_t hash = BlockHash(block);
        anchor = "x";
        // Shifts from 60 down to 16 take the top 48 bits of the hash as 12 hex digits, most
        // significant first.
        for (int shift = 60; shift >= 16; shift -= 4) {
            anchor += kHex[(hash >> shift) & 15];
        }
    }
    return anchor;
}

void NumberRepeatedAnchors(std::vector<std::string>& anchors) {
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(anchors.size());
    std::vector<std::pair<std::size_t, std::size_t>> numbered;  // entry, its number
    // The walk starts from the oldest entry, so the oldest entry of a day keeps the bare anchor.
    // ["d20240501", "d20240501"], newest first, becomes ["d20240501-2", "d20240501"].
    for (std::size_t i = anchors.size(); i-- > 0;) {
        const std::size_t n = ++seen[anchors[i]];
        if (n > 1) {
            numbered.emplace_back(i, n);
        }
    }
    // Appended only once every anchor was counted: the map refers to their texts.
    for (const auto& [i, n] : numbered) {
        anchors[i] += "-" + std::to_string(n);
    }
}

std::string MonthKey(const std::optional<CivilDate>& date) {
    std::string key;
    if (date) {
        AppendDigits(key, date->Year, 4);
        AppendDigits(key, date->Month, 2);
    }
    return key;
}

}  // namespace Sumirel
