/*
 * Builds a diary site from a page template and a diary text by plain byte-level marker
 * replacement. ReadDiaryItems splits the diary into entries, gives each a stable anchor and month
 * key, and RenderSitePage cuts each entry block out of a template and fills it with RenderEntry,
 * once per shown entry. Page-wide markers (archive list, previous and next links) are replaced
 * only outside the inserted entries. BuildSite checks that the month pages' folder lies inside the
 * page's folder, renders the diary page and then one page per month, and saves the diary page
 * last. UpdateTargetFiles fills the single-value sections of other files from the diary's first
 * entry.
 */
#include "reference/LiteralEngine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "diary/DiaryTags.h"
#include "diary/FeedDates.h"
#include "diary/FindPattern.h"
#include "diary/FormatError.h"
#include "diary/Markers.h"
#include "diary/Messages.h"
#include "platform/ByteString.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"
#include "platform/StableHash.h"

namespace SumirelReference {

using Sumirel::DeleteBytes;
using Sumirel::FindPattern;
using Sumirel::FormatError;
using Sumirel::InsertBytes;
using Sumirel::LenAddStrings;
using Sumirel::LineList;
using Sumirel::PatternMatch;
using Sumirel::Reporter;
using Sumirel::SDiary;
using Sumirel::Substring;

namespace {

// Converts sizes to the signed offsets that Substring, DeleteBytes and InsertBytes take.
std::int64_t Signed(std::size_t n) {
    return static_cast<std::int64_t>(n);
}

// The first match that begins at or after the 0-based offset `from`: the pattern is searched
// from the first byte of the text that follows `from`, and the position is then counted from
// the first byte of the whole text again.
PatternMatch FindFrom(const std::string& text, std::string_view pattern, std::size_t from,
                      Reporter& reporter) {
    // Substring starts counting at 1, so from + 1 is the first byte after the first `from` bytes.
    // A match found in `rest` at position p is at p + from in the whole text, counted the same
    // way.
    const std::string rest = Substring(text, Signed(from) + 1, Signed(text.size()) - Signed(from));
    PatternMatch match = FindPattern(rest, pattern, reporter);
    if (match.Found) {
        match.Position += static_cast<std::uint32_t>(from);
    }
    return match;
}

// The contents as a list of lines, each line made prefix + line + suffix, read as one text.
std::string LaidOutContents(const std::string& contents, const LenAddStrings& addStrings) {
    // Splitting into lines lets each line get its own prefix and suffix. The rejoined text uses
    // the list's own line breaks.
    LineList lines = LineList::FromText(contents);
    for (std::string& line : lines.Lines()) {
        line = addStrings.LenStartString + line + addStrings.LenEndString;
    }
    return lines.Text();
}

// The result of ReplaceMarkerFrom. Text doubles as the not-found signal, so an empty Text always
// means no replacement was made.
struct Replacement {
    std::string Text;          // empty when the marker was not found
    std::size_t ValueEnd = 0;  // 0-based offset just after the inserted value
};

// ReplaceMarker whose search begins at the 0-based offset `from`.
Replacement ReplaceMarkerFrom(const std::string& text, std::string_view pattern,
                              std::string_view replacement, std::size_t from, Reporter& reporter) {
    Replacement result;
    const PatternMatch match = FindFrom(text, pattern, from, reporter);
    if (!match.Found) {
        return result;
    }
    result.Text = text;
    DeleteBytes(result.Text, match.Position, match.Length);
    InsertBytes(result.Text, replacement, match.Position);
    // Match positions count from 1. For example, a match at position 5 replaced by "abc" fills
    // 0-based bytes 4 to 6, so the next search starts at 5 - 1 + 3 = 7.
    result.ValueEnd = match.Position - 1 + replacement.size();
    return result;
}

}  // namespace

std::string ReplaceMarker(std::string_view text, std::string_view pattern,
                          std::string_view replacement, Reporter& reporter) {
    // Replaces only the first occurrence, searching from the text's first byte.
    return ReplaceMarkerFrom(std::string(text), pattern, replacement, 0, reporter).Text;
}

// Fills one entry block. Each marker kind is replaced at every occurrence, in this order:
// contents, date, weather, title, count, anchor, permalink. `number` is the entry's 0-based place
// among the entries rendered for this block.
std::string RenderEntry(std::uint32_t number, const SDiary& entry, std::string_view blockTemplate,
                        const LenAddStrings& addStrings, Reporter& reporter,
                        const std::string& anchor, const std::string& permalink) {
    std::string fragment(blockTemplate);
    const std::string contents = LaidOutContents(entry.Contents, addStrings);
    const std::pair<const char*, std::string> kinds[] = {
        {Sumirel::Markers::kContents, contents},
        {Sumirel::Markers::kDate, entry.Date},
        {Sumirel::Markers::kWeather, entry.Wheather},
        {Sumirel::Markers::kTitle, entry.Title},
        {Sumirel::Markers::kCount, std::to_string(number)},
        {Sumirel::Markers::kAnchor, anchor},
        {Sumirel::Markers::kPermalink, permalink},
    };
    for (const auto& [pattern, value] : kinds) {
        // Each kind starts from the fragment's first byte; after a replacement the next search
        // for the same kind begins after the value just inserted.
        std::size_t from = 0;
        for (;;) {
            // Resuming after the inserted value keeps a value that contains its own marker from
            // being matched again, which would otherwise loop forever.
            Replacement replaced = ReplaceMarkerFrom(fragment, pattern, value, from, reporter);
            if (replaced.Text.empty()) {
                break;
            }
            fragment = std::move(replaced.Text);
            from = replaced.ValueEnd;
        }
    }
    return fragment;
}

// Cuts the first entry block found at or after the 0-based offset `from` out of `text`. It stores
// the block's inner text in fields.BlockTemplate, the block's 1-based start in BlockPositions and
// the remaining text in PageText. It returns an empty string when no complete block exists.
std::string CutTemplateBlock(PageWorkingFields& fields, std::string text, std::size_t from,
                             Reporter& reporter) {
    fields.BlockTemplate.clear();
    PatternMatch s = FindFrom(text, Sumirel::Markers::kBlockStart, from, reporter);
    PatternMatch e = FindFrom(text, Sumirel::Markers::kBlockEnd, from, reporter);
    // An end marker that comes before the next start marker has no block to close. It is deleted
    // and both markers are searched for again, so that the block runs from a start marker to the
    // first end marker after it.
    while (s.Found && e.Found && e.Position < s.Position) {
        DeleteBytes(text, e.Position, e.Length);
        s = FindFrom(text, Sumirel::Markers::kBlockStart, from, reporter);
        e = FindFrom(text, Sumirel::Markers::kBlockEnd, from, reporter);
    }
    if (!s.Found || !e.Found) {
        return {};
    }
    // The inner text is the bytes between the end of the start marker and the first byte of the
    // end marker.
    std::string fragment = Substring(text, std::int64_t{s.Position} + s.Length,
                                     std::int64_t{e.Position} - s.Position - s.Length);
    // Leading bytes up to 0x20, such as spaces and line breaks, are dropped from the block
    // template. Trailing ones are kept.
    while (!fragment.empty() && static_cast<unsigned char>(fragment.front()) <= 0x20) {
        DeleteBytes(fragment, 1, 1);
    }
    fields.BlockTemplate = fragment;
    fields.BlockPositions.push_back(s.Position);
    // Deletes the block together with both markers, leaving the insertion point at s.Position.
    DeleteBytes(text, s.Position, std::int64_t{e.Position} + e.Length - s.Position);
    fields.PageText = text;
    return text;
}

namespace {

// One entry of the diary with its place on the site.
struct DiaryItem {
    // The entry as parsed from its block.
    SDiary entry;
    // "d" plus YYYYMMDD for a dated entry, or "x" plus 12 hex digits of the block's hash. A
    // repeated value gets a "-n" suffix.
    std::string anchor;
    std::string month;  // "202405"; empty when the date does not read
};

// Every entry of the diary, each block cut from the front of what is left; throws FormatError.
std::vector<DiaryItem> ReadDiaryItems(std::string source, const Sumirel::DateSeparator& separators,
                                      Reporter& reporter) {
    // Blocks are gathered first and parsed afterwards. Each block is cut out of `source`, so the
    // next search finds the next entry from the front.
    std::vector<DiaryItem> items;
    std::vector<std::string> blocks;
    for (;;) {
        const PatternMatch start = FindPattern(source, Sumirel::DiaryTags::kStart, reporter);
        if (!start.Found) {
            break;
        }
        // The end tag is the first one in what is left. An end tag standing before the start tag
        // means the blocks are out of order, and the whole read fails.
        const PatternMatch end = FindPattern(source, Sumirel::DiaryTags::kEnd, reporter);
        if (!end.Found) {
            throw FormatError(Sumirel::Messages::kNoDiaryEnd);
        }
        if (start.Position > end.Position) {
            throw FormatError(Sumirel::Messages::kDiaryDamaged);
        }
        const std::int64_t count = std::int64_t{end.Position} + end.Length - start.Position;
        blocks.push_back(Substring(source, start.Position, count));
        DeleteBytes(source, start.Position, count);
    }
    for (const std::string& block : blocks) {
        DiaryItem item;
        item.entry = Sumirel::ParseEntry(block, reporter);
        const auto date = Sumirel::ParseEntryDate(item.entry.Date, separators);
        char text[32];
        // An unreadable date takes the hash branch, and the entry's month stays empty, which puts
        // it on misc.html.
        if (date) {
            std::snprintf(text, sizeof text, "d%04d%02d%02d", date->Year, date->Month, date->Day);
            item.anchor = text;
            // Characters 1 to 6 of "dYYYYMMDD" are the month key. For example, "d20240501" gives
            // "202405".
            item.month = item.anchor.substr(1, 6);
        } else {
            // The hash is written as 16 hex digits and only the first 12 are kept, so the same
            // block bytes always get the same anchor.
            std::snprintf(text, sizeof text, "%016llx",
                          static_cast<unsigned long long>(Sumirel::StableHash(block)));
            item.anchor = "x" + std::string(text).substr(0, 12);
        }
        items.push_back(item);
    }
    // The same anchor a second, third... time, counted from the oldest entry.
    std::map<std::string, int> seen;
    // Counting runs from the end of the list, where the oldest entry is, so an anchor never
    // changes when newer entries are added on top. For example, with d20240501 at places 1, 3 and
    // 4, place 4 keeps it, place 3 becomes -2 and place 1 becomes -3.
    for (std::size_t i = items.size(); i > 0; --i) {
        const int n = ++seen[items[i - 1].anchor];
        if (n > 1) {
            items[i - 1].anchor += "-" + std::to_string(n);
        }
    }
    return items;
}

// Escapes &, <, > and " so that a link can sit inside a double-quoted attribute.
std::string Href(const std::string& link) {
    std::string out;
    for (const char c : link) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// The undated entries, whose month key is empty, share the page misc.html.
std::string PageName(const std::string& month) {
    return month.empty() ? "misc.html" : month + ".html";
}

// The display name of a month. For example, "202405" gives "2024", the year unit, "5" (stoi drops
// the leading zero) and the month unit.
std::string MonthName(const std::string& month) {
    if (month.empty()) {
        return Sumirel::Messages::kUndatedEntries;
    }
    return month.substr(0, 4) + Sumirel::Messages::kYearUnit +
           std::to_string(std::stoi(month.substr(4, 2))) + Sumirel::Messages::kMonthUnit;
}

// The months that have entries, newest first, the undated entries last.
std::vector<std::string> MonthsOf(const std::vector<DiaryItem>& items) {
    // A YYYYMM key sorts in date order as a string, so the set read backwards lists the newest
    // month first.
    std::set<std::string> dated;
    bool undated = false;
    for (const DiaryItem& item : items) {
        if (item.month.empty()) {
            undated = true;
        } else {
            dated.insert(item.month);
        }
    }
    std::vector<std::string> months(dated.rbegin(), dated.rend());
    if (undated) {
        // The undated entries always come last, so they never fall between two dated months in
        // prev/next order.
        months.push_back("");
    }
    return months;
}

// Builds the month list with one line per month, each with its entry count and a link through
// `way`. It returns an empty string when the diary has no entries.
std::string ArchivesText(const std::vector<DiaryItem>& items, const std::string& way) {
    const std::vector<std::string> months = MonthsOf(items);
    if (months.empty()) {
        return "";
    }
    std::string text = "<ul class=\"archives\">\r\n";
    for (const std::string& month : months) {
        // Undated entries are counted under the empty key, so misc.html shows their number too.
        int entries = 0;
        for (const DiaryItem& item : items) {
            entries += item.month == month ? 1 : 0;
        }
        text += "<li><a href=\"" + Href(way + PageName(month)) + "\">" + MonthName(month) +
                "</a> (" + std::to_string(entries) + ")</li>\r\n";
    }
    return text + "</ul>";
}

// What one page shows.
struct PageView {
    // True for a month page, which shows only the entries of `month` and ignores `limit`.
    bool monthPage = false;
    std::string month;       // a month page's month
    std::int32_t limit = 0;  // the diary page: how many of the newest entries; 0 or less: all
    // True when the site has month pages, so permalinks point into them rather than within the
    // page itself.
    bool monthPages = false;
    // Either empty or a relative folder path ending in "/", such as "archive/".
    std::string way;  // from this page to the month pages' folder
    std::string archives;
    std::string prev;
    std::string next;
};

// Replaces every marker of each page kind in turn, each search going on after the value.
std::string ReplacePageMarkers(std::string text, const PageView& view, Reporter& reporter) {
    // Same resume-after-value rule as RenderEntry, which stops a value from matching its own
    // marker again.
    const std::pair<const char*, std::string> kinds[] = {
        {Sumirel::Markers::kArchives, view.archives},
        {Sumirel::Markers::kPrev, view.prev},
        {Sumirel::Markers::kNext, view.next},
    };
    for (const auto& [pattern, value] : kinds) {
        std::size_t from = 0;
        for (;;) {
            const PatternMatch match = FindFrom(text, pattern, from, reporter);
            if (!match.Found) {
                break;
            }
            DeleteBytes(text, match.Position, match.Length);
            InsertBytes(text, value, match.Position);
            from = match.Position - 1 + value.size();
        }
    }
    return text;
}

// The text with the stretch [from, to) (0-based) passed through ReplacePageMarkers; `to` moves
// with it.
std::string ReplaceOutside(const std::string& text, std::size_t from, std::size_t& to,
                           const PageView& view, Reporter& reporter) {
    // Substring(text, 1, from) is the first `from` bytes. The middle part starts at 1-based offset
    // from + 1, and `after` is everything from 0-based `to` onward.
    const std::string before = Substring(text, 1, Signed(from));
    const std::string outside =
        ReplacePageMarkers(Substring(text, Signed(from) + 1, Signed(to - from)), view, reporter);
    const std::string after = Substring(text, Signed(to) + 1, Signed(text.size()));
    // Updates `to` so it still marks the end of the replaced stretch. For example, a 10-byte
    // stretch that grows by 5 bytes moves `to` from 30 to 35 when `from` is 20.
    to = from + outside.size();
    return before + outside + after;
}

// The page of one template; throws FormatError.
std::string RenderSitePage(const std::string& templateText, const std::string& diaryText,
                           const Sumirel::Settings& settings, const PageView& view,
                           Reporter& reporter) {
    // PageText keeps the page as it is built. Each block's entries are inserted where the block
    // was, before the next block is looked for.
    PageWorkingFields fields;
    LineList templateList = LineList::FromText(templateText);
    bool anyBlock = false;
    // Blocks are looked for only after the entries inserted for the block before.
    std::size_t searchFrom = 0;
    while (
        FindFrom(templateList.Text(), Sumirel::Markers::kBlockStart, searchFrom, reporter).Found) {
        // An empty result means the block start has no end marker after it.
        templateList.SetText(CutTemplateBlock(fields, templateList.Text(), searchFrom, reporter));
        if (templateList.Text().empty()) {
            throw FormatError(Sumirel::Messages::kNoBlockEnd);
        }
        anyBlock = true;
        // BlockPositions holds the block's 1-based start, so subtracting 1 gives the 0-based
        // insertion point.
        std::size_t insertAt = fields.BlockPositions.back() - 1;
        // Page markers are replaced only between the previous block's entries and this block.
        // Markers inside entry text are never treated as page markers.
        fields.PageText = ReplaceOutside(fields.PageText, searchFrom, insertAt, view, reporter);
        // The diary is read again for every block, so each block gets freshly parsed items.
        const std::vector<DiaryItem> items =
            ReadDiaryItems(diaryText, settings.Separators, reporter);
        LineList rendered;
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Items are in diary order with the newest first. A limit of 0 or less shows
            // everything; for example, a limit of 2 shows items 0 and 1.
            const bool shown = view.monthPage ? items[i].month == view.month
                                              : view.limit <= 0 || Signed(i) < view.limit;
            if (!shown) {
                continue;
            }
            // With month pages the link is the month page plus the fragment, such as
            // "archive/202405.html#d20240502". Without them it is "#d20240502" on the same page.
            const std::string permalink =
                (view.monthPages ? Href(view.way) + PageName(items[i].month) : "") + "#" +
                items[i].anchor;
            rendered.Add(RenderEntry(number, items[i].entry, fields.BlockTemplate,
                                     settings.AddStrings, reporter, items[i].anchor, permalink));
            ++number;
        }
        const std::string entries = rendered.Text();
        // InsertBytes counts from 1, hence insertAt + 1.
        InsertBytes(fields.PageText, entries, static_cast<std::int64_t>(insertAt) + 1);
        templateList.SetText(fields.PageText);
        // The next block is searched for after the inserted entries, so block markers inside entry
        // contents are not taken as another block.
        searchFrom = insertAt + entries.size();
    }
    // Replaces page markers in the tail that follows the last block's entries.
    if (anyBlock) {
        std::size_t end = fields.PageText.size();
        fields.PageText = ReplaceOutside(fields.PageText, searchFrom, end, view, reporter);
    }
    return fields.PageText;
}

// The way from the page's folder to the month pages' folder, "archive/" or ""; throws
// FormatError when the folder is not inside the page's.
std::string WayToMonthPages(const Sumirel::Settings& settings) {
    namespace fs = std::filesystem;
    // Both paths are made absolute and normalized, so "." and ".." parts do not hide where the
    // folder really is.
    const fs::path folder =
        fs::absolute(Sumirel::NativePath(settings.Archive.Folder)).lexically_normal();
    const fs::path page =
        fs::absolute(Sumirel::NativePath(settings.HtmlFileName)).lexically_normal();
    std::vector<std::string> folderParts;
    for (const fs::path& part : folder) {
        // Skips the empty element that a normalized path ending in a separator yields. This lets
        // "/w/." and "/w/" both compare equal to the page's folder "/w".
        if (!part.empty()) {
            folderParts.push_back(part.string());
        }
    }
    std::vector<std::string> pageParts;
    for (const fs::path& part : page.parent_path()) {
        if (!part.empty()) {
            pageParts.push_back(part.string());
        }
    }
    // The page's folder parts must be a prefix of the month folder's parts. For example, a page in
    // /w with folder /w/a/b gives "a/b/", while folder "/" or /elsewhere is refused.
    if (folderParts.size() < pageParts.size() ||
        !std::equal(pageParts.begin(), pageParts.end(), folderParts.begin())) {
        throw FormatError(Sumirel::Messages::kArchiveOutside);
    }
    std::string way;
    for (std::size_t i = pageParts.size(); i < folderParts.size(); ++i) {
        way += folderParts[i] + "/";
    }
    return way;
}

}  // namespace

// Builds a single page with no month pages, because the Settings here leave Archive.Folder empty.
bool BuildPage(const std::string& templateFileName, const std::string& diaryFileName,
               const std::string& pageFileName, const LenAddStrings& addStrings,
               Reporter& reporter) {
    Sumirel::Settings settings;
    settings.TemplateFileName = templateFileName;
    settings.DiaryFileName = diaryFileName;
    settings.HtmlFileName = pageFileName;
    settings.AddStrings = addStrings;
    return BuildSite(settings, reporter);
}

// Only FormatError is caught and reported, and then false is returned. When pageText is given, it
// receives the diary page's text on success.
bool BuildSite(const Sumirel::Settings& settings, Reporter& reporter, std::string* pageText) {
    try {
        const bool monthPages = !settings.Archive.Folder.empty();
        // The folder check runs before any file is read or written, so a refused folder leaves no
        // pages behind.
        const std::string way = monthPages ? WayToMonthPages(settings) : "";
        const std::string templateText = LineList::FromFile(settings.TemplateFileName).Text();
        const std::string diaryText = LineList::FromFile(settings.DiaryFileName).Text();
        std::vector<DiaryItem> items;
        if (monthPages) {
            items = ReadDiaryItems(diaryText, settings.Separators, reporter);
        }
        PageView main;
        main.limit = settings.Archive.PageEntries;
        main.monthPages = monthPages;
        main.way = way;
        // The diary page links to month pages through `way`, relative to its own folder.
        main.archives = monthPages ? ArchivesText(items, way) : "";
        const std::string page = RenderSitePage(templateText, diaryText, settings, main, reporter);
        if (monthPages) {
            // Month pages use their own template when one is named, and otherwise the diary page's
            // template.
            const std::string monthTemplate =
                settings.Archive.TemplateFileName.empty()
                    ? templateText
                    : LineList::FromFile(settings.Archive.TemplateFileName).Text();
            const std::vector<std::string> months = MonthsOf(items);
            for (std::size_t m = 0; m < months.size(); ++m) {
                PageView view;
                view.monthPage = true;
                view.month = months[m];
                view.monthPages = true;
                // Month pages sit in the month folder, so their month list links by page name
                // alone.
                view.archives = ArchivesText(items, "");
                const bool dated = !months[m].empty();
                // "prev" is the next older month in the list. The undated page is never linked,
                // and it gets neither link itself.
                if (dated && m + 1 < months.size() && !months[m + 1].empty()) {
                    view.prev = "<a href=\"" + Href(PageName(months[m + 1])) + "\" rel=\"prev\">" +
                                MonthName(months[m + 1]) + "</a>";
                }
                // "next" is the next newer month, which the newest month does not have.
                if (dated && m > 0) {
                    view.next = "<a href=\"" + Href(PageName(months[m - 1])) + "\" rel=\"next\">" +
                                MonthName(months[m - 1]) + "</a>";
                }
                const std::string monthPage =
                    RenderSitePage(monthTemplate, diaryText, settings, view, reporter);
                // The folder is created only when a month page is about to be saved.
                std::filesystem::create_directories(Sumirel::NativePath(settings.Archive.Folder));
                LineList::FromText(monthPage).SaveToFile(settings.Archive.Folder + "/" +
                                                         PageName(months[m]));
            }
        }
        // The diary page is saved only after every month page has rendered and been saved.
        LineList::FromText(page).SaveToFile(settings.HtmlFileName);
        if (pageText != nullptr) {
            *pageText = page;
        }
    } catch (const FormatError& error) {
        reporter.ShowError(error.what());
        return false;
    }
    return true;
}

// Replaces whatever lies between the first open marker and the first close marker with `value`. It
// returns an empty string when either marker is missing.
std::string ReplaceSingleSection(std::string text, std::string_view openPattern,
                                 std::string_view closePattern, std::string_view value,
                                 Reporter& reporter) {
    const PatternMatch o = FindPattern(text, openPattern, reporter);
    const PatternMatch c = FindPattern(text, closePattern, reporter);
    if (!o.Found || !c.Found) {
        return {};
    }
    const std::int64_t s = std::int64_t{o.Position} + o.Length;
    const std::int64_t n = std::int64_t{c.Position} - s;
    // When the close marker comes before the open one, nothing is deleted and the value is
    // inserted right after the open marker.
    if (n > 0) {
        DeleteBytes(text, s, n);
    }
    InsertBytes(text, value, s);
    return text;
}

// Each section kind is filled independently. A kind whose markers are missing leaves the text as
// it was.
std::string FillSingleSections(std::string text, const SDiary& entry,
                               const LenAddStrings& addStrings, Reporter& reporter) {
    using namespace Sumirel::Markers;
    const std::string contents = LaidOutContents(entry.Contents, addStrings);
    const struct {
        const char* open;
        const char* close;
        const std::string& value;
    } kinds[] = {
        {kContentsSngOpen, kContentsSngClose, contents},
        {kDateSngOpen, kDateSngClose, entry.Date},
        {kWeatherSngOpen, kWeatherSngClose, entry.Wheather},
        {kTitleSngOpen, kTitleSngClose, entry.Title},
    };
    for (const auto& kind : kinds) {
        std::string replaced =
            ReplaceSingleSection(text, kind.open, kind.close, kind.value, reporter);
        if (!replaced.empty()) {
            text = std::move(replaced);
        }
    }
    return text;
}

bool UpdateTargetFiles(const std::string& diaryFileName, const std::vector<std::string>& targets,
                       const LenAddStrings& addStrings, Reporter& reporter) {
    // A missing or unnamed diary is not an error, and the targets are left untouched.
    if (diaryFileName.empty() || !Sumirel::FileExists(diaryFileName)) {
        return true;
    }
    const LineList diaryList = LineList::FromFile(diaryFileName);
    try {
        for (const std::string& path : targets) {
            LineList targetList = LineList::FromFile(path);
            const std::string diary = diaryList.Text();
            // Only the diary's first block is used, which is the newest entry in the diary's
            // order. The diary is parsed again for each target.
            const PatternMatch start = FindPattern(diary, Sumirel::DiaryTags::kStart, reporter);
            // With no entry in the diary the target is neither changed nor saved.
            if (!start.Found) {
                continue;
            }
            const PatternMatch end = FindPattern(diary, Sumirel::DiaryTags::kEnd, reporter);
            if (!end.Found) {
                throw FormatError(Sumirel::Messages::kNoDiaryEnd);
            }
            if (start.Position > end.Position) {
                throw FormatError(Sumirel::Messages::kDiaryDamaged);
            }
            const std::string block = Substring(
                diary, start.Position, std::int64_t{end.Position} + end.Length - start.Position);
            const SDiary entry = Sumirel::ParseEntry(block, reporter);
            targetList.SetText(FillSingleSections(targetList.Text(), entry, addStrings, reporter));
            targetList.SaveToFile(path);
        }
    } catch (const FormatError& error) {
        // Targets saved before the failure keep their new text.
        reporter.ShowError(error.what());
        return false;
    }
    return true;
}

}  // namespace SumirelReference
