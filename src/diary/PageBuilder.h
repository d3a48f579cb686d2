#pragma once
// Regenerating the diary page from the template and the whole diary.
//
// Every block of the template, the stretch between "<!--sumirel-->" and
// "<!--end_sumirel-->", is replaced by one rendering of its fragment for every diary entry,
// newest first, numbered from 0 in each block. The search for the next block goes on after
// the entries just inserted, so markers inside entries never start another block.
// The work grows linearly with the sizes of the diary and the template.

#include <cstdint>
#include <string>
#include <vector>

#include "diary/DiaryFile.h"
#include "diary/EntryRenderer.h"
#include "diary/Reporter.h"
#include "diary/SiteEntries.h"
#include "settings/Settings.h"

namespace Sumirel {

// Which entries one page shows and how it reaches the month pages.
struct PageSelection {
    const std::vector<std::size_t>* Indices = nullptr;  // in this order; null: the newest Limit
    std::size_t Limit = 0;                              // 0: every entry
    bool MonthPages = false;   // permalinks lead to month pages, else to "#" + anchor
    std::string ToMonthPages;  // the way from this page to the month pages' folder ("archive/")
};

class PageBuilder {
public:
    PageBuilder(std::string templateFileName, LenAddStrings addStrings, Reporter& reporter);

    // Writes the page file (unless it already holds these bytes); false after a damaged
    // template or diary was reported (the page file is then untouched). File errors travel
    // out as FileError.
    bool BuildPage(const std::string& diaryFileName, const std::string& pageFileName);

    // The page the template gives for the selected entries, numbered from 0 in every block,
    // with the page markers outside the blocks filled from `links`. Throws FormatError for a
    // damaged template or diary; the diary is loaded at the first block.
    std::string RenderPage(std::string templateText, SiteEntries& site,
                           const PageSelection& selection, const PageLinks& links);

    // The template file's text, line breaks normalised.
    std::string ReadTemplate() const;

    // The template text with its first complete block, searched from the 0-based offset
    // `from`, cut out; end markers standing before that block's start marker are removed
    // first. Sets BlockTemplate (the fragment less its leading white space), appends the
    // block's 1-based position to BlockPositions and sets PageText to the result. The empty
    // text, with PageText and BlockPositions unchanged, when there is no complete block.
    std::string CutTemplateBlock(std::string text, std::size_t from = 0);

    // Working fields, meaningful during one build.
    std::string BlockTemplate;
    std::string PageText;
    std::vector<std::uint32_t> BlockPositions;

private:
    std::string templateFileName_;
    LenAddStrings addStrings_;
    Reporter& reporter_;
};

}  // namespace Sumirel
