#pragma once
// The diary's entries as the pages of the site show them: every entry parsed, with its anchor
// and its month. The diary is walked and parsed on the first request only, so that a template
// without blocks never reports a damaged diary, as before.

#include <cstddef>
#include <string>
#include <vector>

#include "diary/DiaryFile.h"
#include "diary/Reporter.h"
#include "settings/Settings.h"

namespace Sumirel {

class SiteEntries {
public:
    // `diaryText` with its line breaks normalised.
    SiteEntries(std::string diaryText, DateSeparator separators, Reporter& reporter);

    // Walks and parses the diary the first time; throws FormatError for a damaged diary.
    void Load();
    bool Loaded() const { return loaded_; }

    std::size_t Count() const { return entries_.size(); }
    const SDiary& Entry(std::size_t i) const { return entries_[i]; }
    const std::string& Anchor(std::size_t i) const { return anchors_[i]; }
    const std::string& Month(std::size_t i) const { return months_[i]; }
    const std::vector<std::string>& Months() const { return months_; }

private:
    std::string diaryText_;
    DateSeparator separators_;
    Reporter& reporter_;
    bool loaded_ = false;
    std::vector<SDiary> entries_;
    std::vector<std::string> anchors_;
    std::vector<std::string> months_;
};

}  // namespace Sumirel
