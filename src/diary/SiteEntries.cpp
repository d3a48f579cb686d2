#include "diary/SiteEntries.h"

#include "diary/DiaryTags.h"
#include "diary/EntryAnchors.h"
#include "diary/FeedDates.h"

namespace Sumirel {

namespace {

// The entry's date text as ParseEntry reads it: the bytes between the first opening and the
// first closing date tag (both literal), empty when either is missing or the closing one
// comes first. Every entry's date is needed, the rest of the block seldom is.
std::string_view DateOf(std::string_view block) {
    const std::string_view open = DiaryTags::kDateOpen;
    const std::size_t begin = block.find(open);
    const std::size_t end = block.find(DiaryTags::kDateClose);
    if (begin == std::string_view::npos || end == std::string_view::npos ||
        end < begin + open.size()) {
        return {};
    }
    return block.substr(begin + open.size(), end - begin - open.size());
}

}  // namespace

SiteEntries::SiteEntries(std::string diaryText, DateSeparator separators, Reporter& reporter)
    : owned_(std::move(diaryText)),
      diaryText_(owned_),
      separators_(std::move(separators)),
      reporter_(reporter) {}

SiteEntries::SiteEntries(Borrowed diaryText, DateSeparator separators, Reporter& reporter)
    : diaryText_(diaryText.Text), separators_(std::move(separators)), reporter_(reporter) {}

void SiteEntries::Load() {
    if (walk_) {
        return;
    }
    walk_.emplace(diaryText_, reporter_);
    anchors_.reserve(walk_->Count());
    months_.reserve(walk_->Count());
    for (std::size_t i = 0; i < walk_->Count(); ++i) {
        const std::optional<CivilDate> date = ParseEntryDate(DateOf(walk_->Block(i)), separators_);
        anchors_.push_back(AnchorBase(walk_->Block(i), date));
        months_.push_back(MonthKey(date));
    }
    NumberRepeatedAnchors(anchors_);
}

SDiary SiteEntries::Entry(std::size_t i) const {
    return ParseEntry(walk_->Block(i), reporter_);
}

}  // namespace Sumirel
