/*
 * Groups entry indices into month pages and writes the HTML that links them. GroupByMonth puts the
 * pages newest first with the undated page last. ArchiveList, PrevLink and NextLink all index into
 * that order, so "prev" is a higher index and "next" a lower one.
 */
#include "diary/ArchiveNavigation.h"

#include <algorithm>
#include <map>

#include "diary/Messages.h"

namespace Sumirel {

std::vector<MonthPage> GroupByMonth(const std::vector<std::string>& monthKeys) {
    // std::greater sorts the keys in descending order; six-digit keys compare as dates, so
    // "202405" comes before "202404".
    std::map<std::string, std::vector<std::size_t>, std::greater<>> byKey;
    std::vector<std::size_t> undated;
    // Entries of one month mostly stand together, so the month before is tried first.
    std::vector<std::size_t>* last = nullptr;
    const std::string* lastKey = nullptr;
    for (std::size_t i = 0; i < monthKeys.size(); ++i) {
        if (monthKeys[i].empty()) {
            undated.push_back(i);
            continue;
        }
        // Keeping a pointer into the map is sound because std::map never moves its elements on
        // insert, so a run of equal keys costs one lookup.
        if (lastKey == nullptr || *lastKey != monthKeys[i]) {
            last = &byKey[monthKeys[i]];
            lastKey = &monthKeys[i];
        }
        last->push_back(i);
    }
    std::vector<MonthPage> months;
    months.reserve(byKey.size() + 1);
    for (auto& [key, entries] : byKey) {
        months.push_back({key, std::move(entries)});
    }
    if (!undated.empty()) {
        months.push_back({std::string(), std::move(undated)});
    }
    return months;
}

std::string MonthPageName(std::string_view key) {
    return key.empty() ? std::string("misc.html") : std::string(key) + ".html";
}

std::string MonthTitle(std::string_view key) {
    // Any key that is not six bytes long, the empty one included, gets the undated title.
    if (key.size() != 6) {
        return Messages::kUndatedEntries;
    }
    // For "202405" this gives month 5, without the leading zero, and the year "2024".
    const int month = (key[4] - '0') * 10 + (key[5] - '0');
    return std::string(key.substr(0, 4)) + Messages::kYearUnit + std::to_string(month) +
           Messages::kMonthUnit;
}

std::string HrefText(std::string_view link) {
    std::string out;
    out.reserve(link.size());
    for (const char c : link) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ArchiveList(const std::vector<MonthPage>& months, std::string_view prefix) {
    if (months.empty()) {
        return {};
    }
    std::string out = "<ul class=\"archives\">\r\n";
    for (const MonthPage& month : months) {
        // The prefix is joined before escaping, so any &, <, > or " in it is escaped too.
        out += "<li><a href=\"" + HrefText(std::string(prefix) + MonthPageName(month.Key)) + "\">" +
               MonthTitle(month.Key) + "</a> (" + std::to_string(month.Entries.size()) +
               ")</li>\r\n";
    }
    out += "</ul>";
    return out;
}

namespace {

// There is no prefix because prev and next links go between month pages in one folder.
std::string MonthLink(const MonthPage& month, const char* rel) {
    return "<a href=\"" + HrefText(MonthPageName(month.Key)) + "\" rel=\"" + rel + "\">" +
           MonthTitle(month.Key) + "</a>";
}

bool Dated(const std::vector<MonthPage>& months, std::size_t index) {
    return index < months.size() && !months[index].Key.empty();
}

}  // namespace

// The Dated check on index + 1 keeps the oldest month from linking to the undated page that
// follows it.
std::string PrevLink(const std::vector<MonthPage>& months, std::size_t index) {
    return Dated(months, index) && Dated(months, index + 1) ? MonthLink(months[index + 1], "prev")
                                                            : std::string();
}

// The check index > 0 keeps index - 1 from wrapping around at the newest month.
std::string NextLink(const std::vector<MonthPage>& months, std::size_t index) {
    return Dated(months, index) && index > 0 && Dated(months, index - 1)
               ? MonthLink(months[index - 1], "next")
               : std::string();
}

}  // namespace Sumirel
