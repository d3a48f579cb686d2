#include "diary/SiteEntries.h"

#include "diary/DiaryTags.h"
#include "diary/EntryAnchors.h"
#include "diary/FeedDates.h"

namespace Sumirel {

namespace {

// The entry's date as ParseEntry reads it. The date depends only on the first opening and
// the first closing date tag, so the block is parsed up to that closing tag: every entry's
// date is needed, and the rest of the block seldom is.
std::string DateOf(std::string_view block, Reporter& reporter) {
    const std::string_view close = DiaryTags::kDateClose;
    const std::size_t at = block.find(close);
    return ParseEntry(at == std::string_view::npos ? block : block.substr(0, at + close.size()),
                      reporter)
        .Date;
}

}  // namespace

SiteEntries::SiteEntries(std::string diaryText, DateSeparator separators, Reporter& reporter)
    : diaryText_(std::move(diaryText)), separators_(std::move(separators)), reporter_(reporter) {}

void SiteEntries::Load() {
    if (walk_) {
        return;
    }
    walk_.emplace(diaryText_, reporter_);
    anchors_.reserve(walk_->Count());
    months_.reserve(walk_->Count());
    for (std::size_t i = 0; i < walk_->Count(); ++i) {
        const std::optional<CivilDate> date =
            ParseEntryDate(DateOf(walk_->Block(i), reporter_), separators_);
        anchors_.push_back(AnchorBase(walk_->Block(i), date));
        months_.push_back(MonthKey(date));
    }
    NumberRepeatedAnchors(anchors_);
}

SDiary SiteEntries::Entry(std::size_t i) const {
    return ParseEntry(walk_->Block(i), reporter_);
}

}  // namespace Sumirel
