#include "diary/DiaryFile.h"

#include <algorithm>

#include "diary/DiaryTags.h"
#include "diary/FindPattern.h"
#include "platform/ByteString.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"

namespace Sumirel {

namespace {

constexpr const char* kAllTags[] = {DiaryTags::kStart,        DiaryTags::kEnd,
                                    DiaryTags::kDateOpen,     DiaryTags::kDateClose,
                                    DiaryTags::kWheatherOpen, DiaryTags::kWheatherClose,
                                    DiaryTags::kTitleOpen,    DiaryTags::kTitleClose,
                                    DiaryTags::kContentsOpen, DiaryTags::kContentsClose};

// Where the text before the first "<Start>" ends: the whole text when there is none, 0 when
// the search itself failed (nothing is dropped then).
std::size_t FirstEntryOffset(std::string_view text, Reporter& reporter) {
    const SearchOutcome start = SearchPattern(text, DiaryTags::kStart, 0, reporter);
    if (start.Match.Found) {
        return start.Match.Position - 1;
    }
    return start.EngineFailed ? 0 : text.size();
}

}  // namespace

std::string EscapeDiaryTags(std::string field) {
    // The tags are plain text to the parser's search, matched byte by byte; "<" is never the
    // second byte of a double-byte character, so a byte search finds exactly what it finds.
    for (;;) {
        std::size_t first = std::string::npos;
        for (const char* tag : kAllTags) {
            first = std::min(first, field.find(tag));
        }
        if (first == std::string::npos) {
            return field;
        }
        field.replace(first, 1, "&lt;");
    }
}

SDiary StoredForm(const SDiary& entry) {
    return {EscapeDiaryTags(entry.Date), EscapeDiaryTags(entry.Wheather),
            EscapeDiaryTags(entry.Title), EscapeDiaryTags(entry.Contents)};
}

std::size_t LinesBeforeFirstEntry(std::string_view diaryText, Reporter& reporter) {
    // Only the text before the first entry is of interest. Making line breaks CR LF neither
    // makes nor breaks a "<Start>", so the text before it is found first and only that part
    // is normalised: a Write does not scan the whole diary for this.
    const std::string normalised = NormalizeLineBreaks(
        std::string(diaryText.substr(0, FirstEntryOffset(diaryText, reporter))));
    const std::string_view dropped = normalised;
    if (dropped.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return 0;  // blank lines only: nothing that anyone wrote
    }
    std::size_t lines = 0;
    for (std::size_t at = dropped.find("\r\n"); at != std::string_view::npos;
         at = dropped.find("\r\n", at + 2)) {
        ++lines;
    }
    return dropped.ends_with("\r\n") ? lines : lines + 1;
}

std::string FormatEntryBlock(const SDiary& given) {
    const SDiary entry = StoredForm(given);
    std::string block;
    block.reserve(entry.Date.size() + entry.Wheather.size() + entry.Title.size() +
                  entry.Contents.size() + 96);
    block += "<Start>\r\n<Date>";
    block += entry.Date;
    block += "</Date>\r\n<Wheather>";
    block += entry.Wheather;
    block += "</Wheather>\r\n<Title>";
    block += entry.Title;
    block += "</Title>\r\n<Contents>\r\n";
    block += entry.Contents;
    block += "\r\n</Contents>\r\n<End>\r\n\r\n";
    return block;
}

void WriteEntry(const std::string& diaryFileName, const SDiary& entry, Reporter& reporter) {
    WriteEntry(diaryFileName, NormalizeLineBreaks(ReadWholeFile(diaryFileName)), entry, reporter);
}

std::string WriteEntry(const std::string& diaryFileName, std::string_view diaryText,
                       const SDiary& entry, Reporter& reporter) {
    // No block at all: whatever the file held is not diary and gives way to the entry. When
    // the search itself failed we cannot tell where the entries begin, so the old text is
    // kept whole below the new block rather than risk dropping entries.
    const std::string_view kept = diaryText.substr(FirstEntryOffset(diaryText, reporter));

    // The joined list is the new block followed by CR LF, then the old lines, each followed
    // by CR LF: the old text is already in that form.
    const std::string block = FormatEntryBlock(entry);
    std::string out;
    out.reserve(block.size() + 2 + kept.size());
    out += block;
    out += "\r\n";
    out += kept;
    WriteFileAtomic(diaryFileName, out);
    return out;
}

namespace {

// The text between the first opening tag and the first closing tag; empty when either is
// missing or the closing tag stands before the end of the opening one.
std::string TaggedField(std::string_view block, const char* openTag, const char* closeTag,
                        Reporter& reporter, bool& opened) {
    const PatternMatch open = FindPattern(block, openTag, reporter);
    opened = open.Found;
    if (!open.Found) {
        return {};
    }
    const PatternMatch close = FindPattern(block, closeTag, reporter);
    if (!close.Found) {
        return {};
    }
    const std::int64_t start = static_cast<std::int64_t>(open.Position) + open.Length;
    return Substring(block, start, static_cast<std::int64_t>(close.Position) - start);
}

}  // namespace

SDiary ParseEntry(std::string_view block, Reporter& reporter) {
    using namespace DiaryTags;
    SDiary entry;
    bool opened = false;
    entry.Date = TaggedField(block, kDateOpen, kDateClose, reporter, opened);
    entry.Wheather = TaggedField(block, kWheatherOpen, kWheatherClose, reporter, opened);
    entry.Title = TaggedField(block, kTitleOpen, kTitleClose, reporter, opened);
    entry.Contents = TaggedField(block, kContentsOpen, kContentsClose, reporter, opened);
    if (opened && entry.Contents.starts_with("\r\n")) {
        entry.Contents.erase(0, 2);
    }
    return entry;
}

}  // namespace Sumirel
