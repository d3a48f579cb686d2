#include "diary/SiteEntries.h"

#include "diary/DiaryWalk.h"
#include "diary/EntryAnchors.h"
#include "diary/FeedDates.h"

namespace Sumirel {

SiteEntries::SiteEntries(std::string diaryText, DateSeparator separators, Reporter& reporter)
    : diaryText_(std::move(diaryText)), separators_(std::move(separators)), reporter_(reporter) {}

void SiteEntries::Load() {
    if (loaded_) {
        return;
    }
    {
        const DiaryWalk walk(diaryText_, reporter_);
        entries_.reserve(walk.Count());
        anchors_.reserve(walk.Count());
        months_.reserve(walk.Count());
        for (std::size_t i = 0; i < walk.Count(); ++i) {
            entries_.push_back(ParseEntry(walk.Block(i), reporter_));
            const std::optional<CivilDate> date = ParseEntryDate(entries_.back().Date, separators_);
            anchors_.push_back(AnchorBase(walk.Block(i), date));
            months_.push_back(MonthKey(date));
        }
    }
    NumberRepeatedAnchors(anchors_);
    // The parsed entries hold everything the pages need from here on.
    std::string().swap(diaryText_);
    loaded_ = true;
}

}  // namespace Sumirel
