/*
 * Cuts the diary text into blocks the way a repeated cut from the first "<Start>" through the
 * first "<End>" would, but without copying the text. Each Find looks first at the seam of behind_
 * and the rest, then in the rest from cursor_, and gives positions within behind_ plus the rest. A
 * block that lies wholly in the rest is kept as a range of text_; one whose "<Start>" began in
 * behind_ gets its own copy. text_ is a view, so the diary text must outlive the walk.
 */
#include "diary/DiaryWalk.h"

#include <cstring>

#include "diary/DiaryTags.h"
#include "diary/FindPattern.h"
#include "diary/FormatError.h"
#include "diary/Messages.h"

namespace Sumirel {

DiaryWalk::Hit DiaryWalk::Find(const char* tag, std::size_t tagLength) const {
    // The text left behind holds no whole tag (it would have been found earlier), so a match
    // there must reach across into the rest; it begins in the last tagLength - 1 bytes.
    const std::size_t keep = std::min(behind_.size(), tagLength - 1);
    if (keep > 0) {
        std::string seam = behind_.substr(behind_.size() - keep);
        seam.append(text_.substr(cursor_, tagLength - 1));
        const PatternMatch m = FindPattern(seam, tag, reporter_);
        // FindPattern positions are 1-based, and a match that starts within the first keep bytes
        // began in behind_. For "<End>", keep is 4: "x<En" plus "d>ab" gives "x<End>ab", a match
        // at 0-based 1.
        if (m.Found && m.Position - 1 < keep) {
            return {true, behind_.size() - keep + (m.Position - 1)};
        }
    }
    const PatternMatch m = SearchPattern(text_, tag, cursor_, reporter_).Match;
    if (!m.Found) {
        return {};
    }
    return {true, behind_.size() + (m.Position - 1 - cursor_)};
}

DiaryWalk::DiaryWalk(std::string_view diaryText, Reporter& reporter)
    : text_(diaryText), reporter_(reporter) {
    const std::size_t startLength = std::strlen(DiaryTags::kStart);
    const std::size_t endLength = std::strlen(DiaryTags::kEnd);
    for (;;) {
        const Hit start = Find(DiaryTags::kStart, startLength);
        if (!start.found) {
            break;
        }
        const Hit end = Find(DiaryTags::kEnd, endLength);
        if (!end.found) {
            throw FormatError(Messages::kNoDiaryEnd);
        }
        // The "<End>" search is not limited to text after the "<Start>", so an earlier "<End>" is
        // caught here.
        if (start.position > end.position) {
            throw FormatError(Messages::kDiaryDamaged);
        }
        // An "<End>" always reaches into the rest, so the block ends there.
        const std::size_t blockEnd = cursor_ + (end.position + endLength - behind_.size());
        Span block;
        if (start.position >= behind_.size()) {
            const std::size_t blockBegin = cursor_ + (start.position - behind_.size());
            behind_.append(text_.substr(cursor_, blockBegin - cursor_));
            block.begin = blockBegin;
            block.end = blockEnd;
        } else {
            // The "<Start>" began in behind_, so its tail plus the rest up to blockEnd is copied,
            // and behind_ keeps only the text before the "<Start>".
            block.own = behind_.substr(start.position);
            block.own.append(text_.substr(cursor_, blockEnd - cursor_));
            behind_.resize(start.position);
        }
        blocks_.push_back(std::move(block));
        cursor_ = blockEnd;
    }
}

std::string_view DiaryWalk::Block(std::size_t i) const {
    const auto& block = blocks_[i];
    if (!block.own.empty()) {
        return block.own;
    }
    return text_.substr(block.begin, block.end - block.begin);
}

std::optional<std::pair<std::size_t, std::size_t>> DiaryWalk::Range(std::size_t i) const {
    const auto& block = blocks_[i];
    if (!block.own.empty()) {
        return std::nullopt;
    }
    return std::pair{block.begin, block.end};
}

}  // namespace Sumirel
