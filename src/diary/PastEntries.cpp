#include "diary/PastEntries.h"

#include "diary/DiaryWalk.h"
#include "diary/FormatError.h"
#include "diary/Messages.h"
#include "diary/SiteEntries.h"
#include "platform/LineList.h"

namespace Sumirel {

namespace {

// The anchors as the pages give them: worked out on the text with its line breaks made
// CR LF, as the page builder reads it (an undated entry's anchor is a hash of its block).
std::vector<std::string> AnchorsOf(const std::string& diaryText, const DateSeparator& separators,
                                   Reporter& reporter) {
    SiteEntries site(NormalizeLineBreaks(diaryText), separators, reporter);
    site.Load();
    std::vector<std::string> anchors;
    anchors.reserve(site.Count());
    for (std::size_t i = 0; i < site.Count(); ++i) {
        anchors.push_back(site.Anchor(i));
    }
    return anchors;
}

SDiary ShownFields(std::string_view block, Reporter& reporter) {
    SDiary entry = ParseEntry(block, reporter);
    // The line break that closes the last line belongs to the block's layout, not the text.
    if (entry.Contents.ends_with("\r\n")) {
        entry.Contents.resize(entry.Contents.size() - 2);
    } else if (entry.Contents.ends_with('\n') || entry.Contents.ends_with('\r')) {
        entry.Contents.pop_back();
    }
    return entry;
}

}  // namespace

std::vector<PastEntry> ListPastEntries(const std::string& diaryText,
                                       const DateSeparator& separators, Reporter& reporter) {
    const std::vector<std::string> anchors = AnchorsOf(diaryText, separators, reporter);
    const DiaryWalk walk(diaryText, reporter);
    std::vector<PastEntry> entries;
    entries.reserve(walk.Count());
    for (std::size_t i = 0; i < walk.Count() && i < anchors.size(); ++i) {
        const std::string_view block = walk.Block(i);
        entries.push_back({anchors[i], ShownFields(block, reporter), std::string(block)});
    }
    return entries;
}

EntryChangeOutcome ApplyEntryChange(std::string& diaryText, const DateSeparator& separators,
                                    const EntryChange& change, Reporter& reporter) {
    const std::vector<std::string> anchors = AnchorsOf(diaryText, separators, reporter);
    std::size_t index = 0;
    while (index < anchors.size() && anchors[index] != change.Anchor) {
        ++index;
    }
    // Line breaks never form a tag, so the walk of the text as it is finds the same blocks
    // as the walk of the text the anchors were taken from.
    const DiaryWalk walk(diaryText, reporter);
    if (index == anchors.size() || index >= walk.Count()) {
        return EntryChangeOutcome::NotFound;
    }
    if (change.ExpectedBlock && walk.Block(index) != *change.ExpectedBlock) {
        return EntryChangeOutcome::Moved;
    }
    const auto range = walk.Range(index);
    if (!range) {
        throw FormatError(Messages::kDiaryDamaged);
    }
    auto [begin, end] = *range;
    std::string replacement;
    if (change.Replacement) {
        replacement = FormatEntryBlock(*change.Replacement);
        // The block ends at "<End>": what follows it in the file stays as it is.
        replacement.resize(replacement.size() - 4);
    } else {
        end = diaryText.find_first_not_of("\r\n", end);
        if (end == std::string::npos) {
            end = diaryText.size();
        }
    }
    diaryText.replace(begin, end - begin, replacement);
    return EntryChangeOutcome::Changed;
}

}  // namespace Sumirel
