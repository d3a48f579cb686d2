/*
 * Builds the whole site: the main diary page and, when an archive folder is located, one page per
 * month plus the feed's links into those pages. The diary is read once into SiteEntries, which
 * every render shares; the main page is rendered first but written last, after all month pages. A
 * month page is rendered only when a digest of everything it is made from differs from what
 * SiteState recorded, and the state is saved after the loop. A FormatError is reported and makes
 * BuildSite return false without writing the main page; FileError travels out to the caller.
 */
#include "diary/SiteBuilder.h"

#include <algorithm>
#include <filesystem>

#include "diary/ArchiveFolder.h"
#include "diary/ArchiveNavigation.h"
#include "diary/FindPattern.h"
#include "diary/FormatError.h"
#include "diary/GeneratedFile.h"
#include "diary/Markers.h"
#include "diary/PageBuilder.h"
#include "diary/SiteEntries.h"
#include "diary/SiteState.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"

namespace Sumirel {

namespace {

// An existing folder is no error for create_directories; only a real failure becomes a FileError
// naming the folder.
void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(folder), ec);
    if (ec) {
        throw FileError(FileError::Operation::Write, folder, ec.message());
    }
}

// Expects a non-empty folder, which holds here since it is only called when month pages are made;
// it joins with exactly one '/'.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Length-prefixed so that different splits never give the same key: ("ab","c") adds "2:ab1:c",
// while ("a","bc") adds "1:a2:bc".
void AddText(std::string& key, std::string_view text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
}

// Whether the template can show the list of months: it holds the marker, perhaps only once
// stray block end markers are taken out.
bool MayShowArchives(std::string text, Reporter& reporter) {
    for (;;) {
        const PatternMatch end = SearchPattern(text, Markers::kBlockEnd, 0, reporter).Match;
        if (!end.Found) {
            break;
        }
        // erase takes a 0-based offset, hence Position - 1; the search restarts from 0 since the
        // erase can join text into a new end marker.
        text.erase(end.Position - 1, end.Length);
    }
    return SearchPattern(text, Markers::kArchives, 0, reporter).Match.Found;
}

}  // namespace

bool BuildSite(const Settings& settings, Reporter& reporter, SiteOutcome& outcome,
               const std::string* diaryText) {
    try {
        const ArchivePlace place = LocateArchive(settings);
        const bool monthPages = !place.Folder.empty();
        PageBuilder builder(settings.TemplateFileName, settings.AddStrings, reporter);
        std::string templateText = builder.ReadTemplate();
        const std::string readText =
            diaryText != nullptr ? std::string()
                                 : NormalizeLineBreaks(ReadWholeFile(settings.DiaryFileName));
        SiteEntries site(SiteEntries::Borrowed{diaryText != nullptr ? *diaryText : readText},
                         settings.Separators, reporter);

        PageSelection mainSelection;
        // A negative PageEntries becomes 0, which means every entry: -5 shows the whole diary.
        mainSelection.Limit = static_cast<std::size_t>(std::max(settings.Archive.PageEntries, 0));
        PageLinks mainLinks;
        std::vector<MonthPage> months;
        if (monthPages) {
            site.Load();
            months = GroupByMonth(site.Months());
            mainSelection.MonthPages = true;
            mainSelection.ToMonthPages = place.FromPage;
            mainLinks.Archives = ArchiveList(months, place.FromPage);
        }
        // This copy of templateText must be taken before the move into RenderPage below, or the
        // month pages would get a moved-from template.
        std::string monthTemplate =
            !monthPages ? std::string()
            : settings.Archive.TemplateFileName.empty()
                ? templateText
                : PageBuilder(settings.Archive.TemplateFileName, settings.AddStrings, reporter)
                      .ReadTemplate();
        outcome.PageText =
            builder.RenderPage(std::move(templateText), site, mainSelection, mainLinks);

        if (monthPages) {
            PageLinks links;
            // Month pages sit in the folder itself, so their list of months needs no path in
            // front, unlike the main page's list built with place.FromPage.
            links.Archives = ArchiveList(months, "");
            PageSelection selection;
            selection.MonthPages = true;
            // The folder is created only once a page must actually be written, so a build where
            // every month page is fresh creates nothing.
            bool folderMade = false;
            // Everything a month page is made from goes into its digest; a page whose digest
            // and file are as the last build left them is not rendered again.
            SiteState state(settings);
            std::string common;
            AddText(common, monthTemplate);
            AddText(common, settings.AddStrings.LenStartString);
            AddText(common, settings.AddStrings.LenEndString);
            // The list of months goes into the digest only when the template may show it, so
            // adding a month does not force every page whose template cannot show the list to be
            // rendered again.
            AddText(common, MayShowArchives(monthTemplate, reporter) ? links.Archives : "");
            for (std::size_t m = 0; m < months.size(); ++m) {
                selection.Indices = &months[m].Entries;
                links.Prev = PrevLink(months, m);
                links.Next = NextLink(months, m);
                const std::string file = InFolder(place.Folder, MonthPageName(months[m].Key));
                std::string inputs = common;
                AddText(inputs, links.Prev);
                AddText(inputs, links.Next);
                for (const std::size_t i : months[m].Entries) {
                    // Each entry adds the 8 raw bytes of its block's hash and its anchor, both of
                    // which the page shows.
                    const std::uint64_t hash = FastHash(site.Block(i));
                    inputs.append(reinterpret_cast<const char*>(&hash), sizeof hash);
                    AddText(inputs, site.Anchor(i));
                }
                const std::uint64_t digest = FastHash(inputs);
                if (state.Fresh(file, digest)) {
                    continue;
                }
                const std::string page = builder.RenderPage(monthTemplate, site, selection, links);
                if (!folderMade) {
                    MakeFolder(place.Folder);
                    folderMade = true;
                }
                // If writing throws, Remember and Save are skipped, so the recorded state still
                // marks this page as stale.
                WriteGeneratedFile(file, page);
                state.Remember(file, digest);
            }
            state.Save();
            // A negative Feed.Entries gives no links; with 40 entries and Feed.Entries 10, the
            // newest 10 get links.
            const std::size_t feedEntries = std::min(
                site.Count(), static_cast<std::size_t>(std::max(settings.Feed.Entries, 0)));
            outcome.EntryLinks.clear();
            // Each link is relative to the diary page: place.FromPage, then the month page's name,
            // then "#" and the anchor.
            for (std::size_t i = 0; i < feedEntries; ++i) {
                outcome.EntryLinks.push_back(place.FromPage + MonthPageName(site.Month(i)) + "#" +
                                             site.Anchor(i));
            }
        }
    } catch (const FormatError& error) {
        // Month pages written before the error stay on disk; only the main page is left untouched.
        reporter.ShowError(error.what());
        return false;
    }
    // The main page is written last, and only when its bytes differ from the file's.
    WriteGeneratedFile(settings.HtmlFileName, outcome.PageText);
    return true;
}

}  // namespace Sumirel
