/*
 * Builds the Atom feed of the newest diary entries and writes it. WriteFeed checks the feed
 * settings, takes the diary text given by the caller or reads and normalises the file, and walks
 * it into blocks. BuildFeed parses up to Feed.Entries of them in diary order. Each entry's id
 * comes from its block hash and how many copies of that block stand below it. Each entry's time is
 * its date at local noon, or the diary file's write time. The feed title comes from the settings,
 * the page's first <title> or a default message.
 */
#include "diary/Feed.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "diary/CharacterReferences.h"
#include "diary/DiaryFile.h"
#include "diary/DiaryWalk.h"
#include "diary/EntryId.h"
#include "diary/EntryRenderer.h"
#include "diary/FeedDates.h"
#include "diary/FeedUrl.h"
#include "diary/FormatError.h"
#include "diary/GeneratedFile.h"
#include "diary/Messages.h"
#include "diary/XmlText.h"
#include "platform/FileIO.h"
#include "platform/FileStamp.h"
#include "platform/LineList.h"
#include "platform/Utf8FromShiftJis.h"

namespace Sumirel {

namespace {

constexpr char kAtomNamespace[] = "http://www.w3.org/2005/Atom";

// Lowers ASCII letters only; every other byte is returned unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text side is lowered, so lowerNeedle must already be lowercase, and from must not
// exceed the text's size. Returns the byte offset of the match or npos.
std::size_t FindNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                lowerNeedle.begin(), lowerNeedle.end(),
                                [](char a, char b) { return Lower(a) == b; });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Runs of whitespace become one space, and leading and trailing whitespace goes: "  a \r\n b "
// gives "a b".
std::string CollapseSpaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (IsSpace(c)) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// The text of the page's first <title> element, as plain UTF-8 text; empty when it has none.
// The search runs on the Shift-JIS bytes: "<" is never part of a double-byte character, so a
// match that begins with it begins at a character.
std::string PageTitle(std::string_view sjisPage) {
    std::size_t at = 0;
    for (;;) {
        at = FindNoCase(sjisPage, "<title", at);
        if (at == std::string_view::npos) {
            return {};
        }
        const std::size_t after = at + 6;
        // "<title" counts only when '>' or whitespace follows, so "<titlebar" is skipped and the
        // search goes on after it. A "<title" at the very end of the page ends the search with no
        // title.
        if (after < sjisPage.size() && (sjisPage[after] == '>' || IsSpace(sjisPage[after]))) {
            break;
        }
        at = after;
    }
    // The first '>' after the match closes the start tag, so any attributes are left out of the
    // title.
    const std::size_t open = sjisPage.find('>', at);
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t close = FindNoCase(sjisPage, "</title", open + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    // The title is converted to UTF-8 first, then its character references are decoded as plain
    // text, then its spaces are collapsed.
    return CollapseSpaces(
        DecodeCharacterReferences(Utf8FromShiftJis(sjisPage.substr(open + 1, close - open - 1)),
                                  ReferenceDecoding::PlainText));
}

// Shift-JIS HTML as the content of an Atom element of type "html".
std::string HtmlForFeed(std::string_view sjisHtml, std::string_view baseUrl) {
    // Links are made absolute in the UTF-8 markup before references are decoded with markup kept.
    // The whole result is then XML-escaped, as Atom expects for type "html".
    const std::string linked = AbsolutizeLinks(Utf8FromShiftJis(sjisHtml), baseUrl);
    return XmlEscape(DecodeCharacterReferences(linked, ReferenceDecoding::KeepMarkup));
}

std::string FeedTitle(const Settings& settings, std::string_view pageText) {
    if (!settings.Feed.Title.empty()) {
        return DecodeCharacterReferences(Utf8FromShiftJis(settings.Feed.Title),
                                         ReferenceDecoding::PlainText);
    }
    std::string title = PageTitle(pageText);
    // The default message is used when the page has no title or its title collapses to nothing.
    return title.empty() ? Utf8FromShiftJis(Messages::kDefaultFeedTitle) : title;
}

// The feed's own address: its file name beside the diary page.
std::string SelfUrl(const Settings& settings, std::string_view url) {
    const std::string fileName = Utf8FromShiftJis(settings.Feed.FileName);
    const std::size_t slash = fileName.rfind('/');
    // Only the part after the last '/' of the feed file name is used: "out/feed.xml" gives
    // "feed.xml", percent-encoded and resolved against the page's URL.
    const std::string_view base =
        std::string_view(fileName).substr(slash == std::string::npos ? 0 : slash + 1);
    return ResolveUrl(url, PercentEncodeSegment(base));
}

// How many copies of each block stand below block i, itself included.
std::vector<std::size_t> Occurrences(const std::vector<std::uint64_t>& hashes) {
    std::vector<std::size_t> occurrence(hashes.size());
    std::unordered_map<std::uint64_t, std::size_t> seen;
    // The walk runs from the oldest block, so copies of one block get 1, 2, … from the bottom up:
    // hashes [h, h, k] give [2, 1, 1].
    for (std::size_t i = hashes.size(); i-- > 0;) {
        occurrence[i] = ++seen[hashes[i]];
    }
    return occurrence;
}

// An address relative to the diary page, "archive/202405.html#d20240501", resolved against
// the page's Url, each path segment percent-encoded.
std::string EntryUrl(std::string_view url, std::string_view sjisLink) {
    const std::string link = Utf8FromShiftJis(sjisLink);
    const std::size_t hash = link.find('#');
    const std::string_view path = std::string_view(link).substr(0, hash);
    std::string encoded;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = path.find('/', at);
        // With no further slash, slash - at exceeds the remaining length and substr takes the rest
        // of the path. Each '/' is kept unencoded between the segments.
        encoded += PercentEncodeSegment(path.substr(at, slash - at));
        if (slash == std::string_view::npos) {
            break;
        }
        encoded += '/';
        at = slash + 1;
    }
    if (hash != std::string::npos) {
        // Only the first '#' starts the fragment; everything after it is encoded as one segment.
        encoded += "#" + PercentEncodeSegment(std::string_view(link).substr(hash + 1));
    }
    return ResolveUrl(url, encoded);
}

}  // namespace

std::string BuildFeed(const Settings& settings, const std::vector<std::string_view>& blocks,
                      std::string_view pageText, std::time_t diaryTime, Reporter& reporter,
                      const std::vector<std::string>& entryLinks) {
    const std::string url = Utf8FromShiftJis(settings.Feed.Url);
    const std::string host = UrlHost(url);
    const std::string title = XmlEscape(FeedTitle(settings, pageText));

    std::vector<std::uint64_t> hashes;
    hashes.reserve(blocks.size());
    for (const std::string_view block : blocks) {
        hashes.push_back(BlockHash(block));
    }
    const std::vector<std::size_t> occurrence = Occurrences(hashes);
    // A negative Feed.Entries counts as 0, and the count never exceeds the number of blocks.
    // Entries 10 with 3 blocks gives 3 entries.
    const std::size_t count =
        std::min(blocks.size(), static_cast<std::size_t>(std::max(settings.Feed.Entries, 0)));

    std::string entries;
    std::optional<std::time_t> newest;
    for (std::size_t i = 0; i < count; ++i) {
        const SDiary entry = ParseEntry(blocks[i], reporter);
        const std::optional<CivilDate> date = ParseEntryDate(entry.Date, settings.Separators);
        // An entry whose date does not parse, or has no local noon, falls back to the diary file's
        // time.
        const std::optional<std::time_t> noon = date ? LocalNoon(*date) : std::nullopt;
        const std::time_t updated = noon.value_or(diaryTime);
        // The feed's <updated> is the first block's time, the newest by the diary's order, not the
        // largest time among the entries.
        if (!newest) {
            newest = updated;
        }
        const std::string contents = RenderContents(entry.Contents, settings.AddStrings);
        // An empty title falls back to the date. An entry with no link in entryLinks links to the
        // page's URL itself.
        entries += "  <entry>\n    <id>" +
                   XmlEscape(EntryTagUri(host, date, hashes[i], occurrence[i])) +
                   "</id>\n    <title type=\"html\">" +
                   HtmlForFeed(entry.Title.empty() ? entry.Date : entry.Title, url) +
                   "</title>\n    <updated>" + Rfc3339(updated) +
                   "</updated>\n    <link rel=\"alternate\" type=\"text/html\" href=\"" +
                   XmlEscape(i < entryLinks.size() ? EntryUrl(url, entryLinks[i]) : url, true) +
                   "\"/>\n    <content type=\"html\">" + HtmlForFeed(contents, url) +
                   "</content>\n  </entry>\n";
    }

    // The header is built after the entries so it can carry the newest time. The author's name
    // reuses the escaped feed title.
    std::string feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"";
    feed += kAtomNamespace;
    feed += "\">\n  <id>" + XmlEscape(url) + "</id>\n  <title>" + title + "</title>\n  <updated>" +
            Rfc3339(newest.value_or(diaryTime)) +
            "</updated>\n  <link rel=\"alternate\" type=\"text/html\" href=\"" +
            XmlEscape(url, true) +
            "\"/>\n  <link rel=\"self\" type=\"application/atom+xml\" href=\"" +
            XmlEscape(SelfUrl(settings, url), true) + "\"/>\n  <author>\n    <name>" + title +
            "</name>\n  </author>\n  <generator>Sumirel</generator>\n";
    feed += entries;
    feed += "</feed>\n";
    return feed;
}

bool WriteFeed(const Settings& settings, std::string_view pageText, Reporter& reporter,
               const std::vector<std::string>& entryLinks, const std::string* givenText) {
    // An empty feed file name means no feed is wanted, and that counts as success.
    if (settings.Feed.FileName.empty()) {
        return true;
    }
    if (settings.Feed.Url.empty()) {
        reporter.ShowError(Messages::kFeedNoUrl);
        return false;
    }
    // A URL without a host is refused here, before BuildFeed uses the host in every entry id.
    if (UrlHost(Utf8FromShiftJis(settings.Feed.Url)).empty()) {
        reporter.ShowError(Messages::kFeedBadUrl);
        return false;
    }
    // A given text is used as it stands, already normalised by the caller, and readText is then
    // empty. Otherwise the diary file is read and its line breaks normalised.
    const std::string readText = givenText != nullptr
                                     ? std::string()
                                     : NormalizeLineBreaks(ReadWholeFile(settings.DiaryFileName));
    const std::string& diaryText = givenText != nullptr ? *givenText : readText;
    std::vector<std::string_view> blocks;
    try {
        // A damaged diary throws FormatError from the walk. It is shown and false is returned with
        // no feed written. ParseEntry in BuildFeed never fails.
        const DiaryWalk walk(diaryText, reporter);
        blocks.reserve(walk.Count());
        for (std::size_t i = 0; i < walk.Count(); ++i) {
            blocks.push_back(walk.Block(i));
        }
        const std::time_t diaryTime =
            LastWriteTime(settings.DiaryFileName).value_or(std::time(nullptr));
        WriteGeneratedFile(settings.Feed.FileName,
                           BuildFeed(settings, blocks, pageText, diaryTime, reporter, entryLinks));
    } catch (const FormatError& error) {
        reporter.ShowError(error.what());
        return false;
    }
    return true;
}

}  // namespace Sumirel
