#include "diary/PageBuilder.h"

#include <algorithm>

#include "diary/ArchiveNavigation.h"
#include "diary/DiaryFile.h"
#include "diary/EntryRenderer.h"
#include "diary/FindPattern.h"
#include "diary/FormatError.h"
#include "diary/FragmentPlan.h"
#include "diary/GeneratedFile.h"
#include "diary/Markers.h"
#include "diary/Messages.h"
#include "diary/TemplateBlock.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"

namespace Sumirel {

PageBuilder::PageBuilder(std::string templateFileName, LenAddStrings addStrings, Reporter& reporter)
    : templateFileName_(std::move(templateFileName)),
      addStrings_(std::move(addStrings)),
      reporter_(reporter) {}

std::string PageBuilder::CutTemplateBlock(std::string text, std::size_t from) {
    BlockTemplate.clear();
    const TemplateBlock block = FindTemplateBlock(text, from, reporter_);
    if (!block.Found) {
        return {};
    }
    BlockTemplate = BlockFragment(text, block);
    BlockPositions.push_back(static_cast<std::uint32_t>(block.Start + 1));
    text.erase(block.Start, block.End - block.Start);
    PageText = text;
    return text;
}

namespace {

bool HasLineBreak(const LenAddStrings& addStrings) {
    const auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != s.npos; };
    return breaks(addStrings.LenStartString) || breaks(addStrings.LenEndString);
}

}  // namespace

std::string PageBuilder::ReadTemplate() const {
    return NormalizeLineBreaks(ReadWholeFile(templateFileName_));
}

std::string PageBuilder::RenderPage(std::string templateText, SiteEntries& site,
                                    const PageSelection& selection, const PageLinks& links) {
    BlockPositions.clear();
    // The page is assembled front to back: `page` holds everything before `from`, the offset
    // in the template where the search for the next block goes on. Each block's rendered
    // entries go straight into the page, so the next search never sees them.
    std::string page;
    std::size_t from = 0;
    bool anyBlock = false;
    std::vector<std::size_t> shown;
    std::vector<SDiary> entries;  // the shown entries, parsed once for every block
    while (SearchPattern(templateText, Markers::kBlockStart, from, reporter_).Match.Found) {
        BlockTemplate.clear();
        const TemplateBlock block = FindTemplateBlock(templateText, from, reporter_);
        if (!block.Found) {
            throw FormatError(Messages::kNoBlockEnd);
        }
        BlockTemplate = BlockFragment(templateText, block);
        AppendOutsideText(page, std::string_view(templateText).substr(from, block.Start - from),
                          links, reporter_);
        BlockPositions.push_back(static_cast<std::uint32_t>(page.size() + 1));

        // Every block lists the same entries, so the diary is walked and parsed once, at the
        // first block (a damaged diary is then reported where it would be anyway).
        if (!anyBlock) {
            site.Load();
            if (selection.Indices != nullptr) {
                shown = *selection.Indices;
            } else {
                const std::size_t count =
                    selection.Limit == 0 ? site.Count() : std::min(selection.Limit, site.Count());
                shown.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    shown[i] = i;
                }
            }
            entries.reserve(shown.size());
            for (const std::size_t i : shown) {
                entries.push_back(site.Entry(i));
            }
        }
        anyBlock = true;

        const FragmentPlan plan(BlockTemplate, reporter_);
        const std::string monthPrefix = HrefText(selection.ToMonthPages);
        const auto permalinkOf = [&](std::size_t i) {
            return (selection.MonthPages ? monthPrefix + MonthPageName(site.Month(i))
                                         : std::string()) +
                   "#" + site.Anchor(i);
        };
        for (std::size_t n = 0; n < shown.size(); ++n) {
            const std::size_t i = shown[n];
            const SDiary& entry = entries[n];
            // The index block of a page seldom shows the contents: lay them out only when the
            // fragment holds their marker.
            const std::string contents = plan.Uses(kContentsField)
                                             ? RenderContents(entry.Contents, addStrings_)
                                             : std::string();
            const std::string count = std::to_string(n);
            const std::string_view anchor = site.Anchor(i);
            std::string permalink = plan.Uses(kPermalinkField) ? permalinkOf(i) : std::string();
            if (!plan.TryAppend(page, {contents, entry.Date, entry.Wheather, entry.Title, count,
                                       anchor, permalink})) {
                // A value may hold a marker of a later kind, the permalink's too.
                if (permalink.empty()) {
                    permalink = permalinkOf(i);
                }
                AppendRenderedEntry(page, static_cast<std::uint32_t>(n), entry, BlockTemplate,
                                    addStrings_, reporter_, {anchor, permalink});
            }
            page += "\r\n";
        }
        from = block.End;
    }

    // Without any block the page is empty; otherwise the rest of the template follows.
    if (anyBlock) {
        AppendOutsideText(page, std::string_view(templateText).substr(from), links, reporter_);
    }
    // Every piece of the page has CR LF line breaks already, as long as the line prefix and
    // suffix hold no line break of their own.
    return HasLineBreak(addStrings_) ? NormalizeLineBreaks(std::move(page)) : page;
}

bool PageBuilder::BuildPage(const std::string& diaryFileName, const std::string& pageFileName) {
    PageText.clear();
    BlockPositions.clear();
    std::string templateText = ReadTemplate();
    SiteEntries site(NormalizeLineBreaks(ReadWholeFile(diaryFileName)), DateSeparator{}, reporter_);
    try {
        PageText = RenderPage(std::move(templateText), site, PageSelection{}, PageLinks{});
    } catch (const FormatError& error) {
        reporter_.ShowError(error.what());
        return false;
    }
    WriteGeneratedFile(pageFileName, PageText);
    return true;
}

}  // namespace Sumirel
