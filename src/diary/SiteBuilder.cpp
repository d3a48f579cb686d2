#include "diary/SiteBuilder.h"

#include <algorithm>
#include <filesystem>

#include "diary/ArchiveFolder.h"
#include "diary/ArchiveNavigation.h"
#include "diary/FormatError.h"
#include "diary/GeneratedFile.h"
#include "diary/PageBuilder.h"
#include "diary/SiteEntries.h"
#include "platform/FileIO.h"
#include "platform/LineList.h"

namespace Sumirel {

namespace {

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(NativePath(folder), ec);
    if (ec) {
        throw FileError(FileError::Operation::Write, folder, ec.message());
    }
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool BuildSite(const Settings& settings, Reporter& reporter, SiteOutcome& outcome) {
    try {
        const ArchivePlace place = LocateArchive(settings);
        const bool monthPages = !place.Folder.empty();
        PageBuilder builder(settings.TemplateFileName, settings.AddStrings, reporter);
        std::string templateText = builder.ReadTemplate();
        SiteEntries site(NormalizeLineBreaks(ReadWholeFile(settings.DiaryFileName)),
                         settings.Separators, reporter);

        PageSelection mainSelection;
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
            links.Archives = ArchiveList(months, "");
            PageSelection selection;
            selection.MonthPages = true;
            bool folderMade = false;
            for (std::size_t m = 0; m < months.size(); ++m) {
                selection.Indices = &months[m].Entries;
                links.Prev = PrevLink(months, m);
                links.Next = NextLink(months, m);
                const std::string page = builder.RenderPage(monthTemplate, site, selection, links);
                if (!folderMade) {
                    MakeFolder(place.Folder);
                    folderMade = true;
                }
                WriteGeneratedFile(InFolder(place.Folder, MonthPageName(months[m].Key)), page);
            }
            const std::size_t feedEntries = std::min(
                site.Count(), static_cast<std::size_t>(std::max(settings.Feed.Entries, 0)));
            outcome.EntryLinks.clear();
            for (std::size_t i = 0; i < feedEntries; ++i) {
                outcome.EntryLinks.push_back(place.FromPage + MonthPageName(site.Month(i)) + "#" +
                                             site.Anchor(i));
            }
        }
    } catch (const FormatError& error) {
        reporter.ShowError(error.what());
        return false;
    }
    WriteGeneratedFile(settings.HtmlFileName, outcome.PageText);
    return true;
}

}  // namespace Sumirel
