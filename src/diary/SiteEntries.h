#pragma once
// The diary's entries as the pages of the site show them: every entry with its anchor and its
// month, its block parsed only when a page shows it. The diary is walked on the first request
// only, so that a template without blocks never reports a damaged diary, as before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diary/DiaryFile.h"
#include "diary/DiaryWalk.h"
#include "diary/Reporter.h"
#include "settings/Settings.h"

namespace Sumirel {

class SiteEntries {
public:
    // `diaryText` with its line breaks normalised.
    SiteEntries(std::string diaryText, DateSeparator separators, Reporter& reporter);
    // The same over a text the caller holds for as long as this object lives.
    struct Borrowed {
        std::string_view Text;
    };
    SiteEntries(Borrowed diaryText, DateSeparator separators, Reporter& reporter);
    SiteEntries(const SiteEntries&) = delete;
    SiteEntries& operator=(const SiteEntries&) = delete;

    // Walks the diary the first time; throws FormatError for a damaged diary.
    void Load();

    std::size_t Count() const { return anchors_.size(); }
    SDiary Entry(std::size_t i) const;
    std::string_view Block(std::size_t i) const { return walk_->Block(i); }
    const std::string& Anchor(std::size_t i) const { return anchors_[i]; }
    const std::string& Month(std::size_t i) const { return months_[i]; }
    const std::vector<std::string>& Months() const { return months_; }

private:
    std::string owned_;
    std::string_view diaryText_;
    DateSeparator separators_;
    Reporter& reporter_;
    std::optional<DiaryWalk> walk_;
    std::vector<std::string> anchors_;
    std::vector<std::string> months_;
};

}  // namespace Sumirel
