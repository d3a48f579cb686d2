// The diary site through the Write and Rebuild commands: stable anchors, month pages and
// their navigation, the diary page's newest entries, links that resolve, files left alone
// when their bytes do not change, and the month pages' folder kept inside the page's.

#include "diary/SiteBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "diary/Commands.h"
#include "diary/EntryAnchors.h"
#include "diary/EntryId.h"
#include "diary/Messages.h"
#include "settings/LoadSettings.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Sumirel::CommandResult;
using Sumirel::SDiary;
using SumirelTest::ReadBytes;
using SumirelTest::TempDir;

// Answers yes to every question and collects both errors and engine messages. This lets a test
// check that a command reported nothing.
class QuietUi : public Sumirel::CommandUi {
public:
    // Yes to every question, so commands never stop to wait for an answer.
    bool AskYesNo(const std::string&) override { return true; }
    void ShowClosingMessage(const std::string&) override {}
    void ShowError(const std::string& message) override { errors.push_back(message); }
    void ShowEngineMessage(const std::string& message) override { errors.push_back(message); }
    std::vector<std::string> errors;
};

// One entry block with the anchor, permalink and title markers. Ids and the anchor regex below
// read entries back through the `<div id="...">` it produces.
const char kEntryBlock[] =
    "<!--sumirel--><div id=\"<!--anchor-->\"><a href=\"<!--permalink-->\"><!--title--></a>"
    "</div><!--end_sumirel-->";

// The ids of the entries on a page, in order.
std::vector<std::string> Ids(const std::string& page) {
    // Collects capture group 1 of each match, in page order.
    std::vector<std::string> ids;
    const std::regex id("<div id=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
         ++it) {
        ids.push_back((*it)[1]);
    }
    return ids;
}

// The modification time in whole seconds, or -1 when stat fails, such as for a missing file.
std::time_t Stamp(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

void SetStamp(const std::string& path, std::time_t moment) {
    // Sets the access and modification times to the same whole second.
    const struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Each test gets a fresh TempDir workspace with an empty diary, a diary template, a month template
// and a feed, and the month pages in its "archive" folder.
class SiteTest : public testing::Test {
protected:
    void SetUp() override {
        settings.DiaryFileName = dir.Write("Diary.txt", "");
        settings.HtmlFileName = dir.File("Diary.html");
        // The diary template places the month list marker before a single entry block.
        settings.TemplateFileName =
            dir.Write("Template.html", std::string("<html><body>\r\n<!--archives-->\r\n") +
                                           kEntryBlock + "\r\n</body></html>\r\n");
        settings.Archive.Folder = dir.File("archive");
        // The month template links up one folder, because "archive" is one level below Diary.html,
        // and puts the prev and next markers either side of " | ".
        settings.Archive.TemplateFileName =
            dir.Write("Month.html", std::string("<html><body>\r\n<a href=\"../Diary.html\">top</a> "
                                                "<!--prev--> | <!--next-->\r\n") +
                                        kEntryBlock + "\r\n</body></html>\r\n");
        settings.Feed.FileName = dir.File("atom.xml");
        settings.Feed.Url = "https://example.org/diary/Diary.html";
    }

    void Write(const SDiary& entry) {
        // On failure the first collected message is shown.
        ASSERT_EQ(Sumirel::WriteCommand(settings, entry, ui), CommandResult::Succeeded)
            << (ui.errors.empty() ? "" : ui.errors.front());
    }
    CommandResult Rebuild() { return Sumirel::RebuildCommand(settings, ui); }
    std::string Month(const std::string& name) const {
        return ReadBytes(settings.Archive.Folder + "/" + name);
    }

    // Every generated file below the workspace: the pages and the feed.
    std::vector<std::string> Generated() const {
        std::vector<std::string> files;
        // Walks the whole workspace, subfolders included, and drops the two templates by their
        // name endings. The diary text and the build record, which are not .html or .xml, are left
        // out as well.
        for (const auto& item : fs::recursive_directory_iterator(dir.Path())) {
            const std::string name = item.path().string();
            if (item.is_regular_file() && (name.ends_with(".html") || name.ends_with(".xml")) &&
                !name.ends_with("Template.html") && !name.ends_with("Month.html")) {
                files.push_back(name);
            }
        }
        return files;
    }

    TempDir dir;
    Sumirel::Settings settings;
    QuietUi ui;
};

// Covers how anchors and month keys are formed from dates, and how repeated anchors are numbered.
TEST(EntryAnchorsTest, DateDayNumberedFromTheOldestElseHash) {
    const Sumirel::CivilDate may1{2024, 5, 1};
    EXPECT_EQ(Sumirel::AnchorBase("any", may1), "d20240501");
    // A year below 1000 is zero-padded to four digits.
    EXPECT_EQ(Sumirel::AnchorBase("any", Sumirel::CivilDate{987, 12, 31}), "d09871231");
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Sumirel::BlockHash("<Start>x<End>")));
    // An undated entry gets "x" plus the first 12 of the 16 hex digits of its block's hash.
    EXPECT_EQ(Sumirel::AnchorBase("<Start>x<End>", std::nullopt), "x" + std::string(hash, 12));
    EXPECT_EQ(Sumirel::MonthKey(may1), "202405");
    EXPECT_EQ(Sumirel::MonthKey(std::nullopt), "");

    // Newest first, as the diary holds them.
    std::vector<std::string> anchors = {"d20240502", "d20240501", "xabc",
                                        "d20240501", "d20240501", "xabc"};
    // Counting runs from the end of the list, the oldest entry. For example, the d20240501 at
    // place 4 stays plain, place 3 becomes -2 and place 1 becomes -3, while the first "xabc" seen
    // from the end stays plain.
    Sumirel::NumberRepeatedAnchors(anchors);
    EXPECT_EQ(anchors, (std::vector<std::string>{"d20240502", "d20240501-3", "xabc-2",
                                                 "d20240501-2", "d20240501", "xabc"}));
}

// Each entry is written on top of the earlier ones. After every write, each title's anchor on
// every month page must equal the one first seen for it.
TEST_F(SiteTest, AnchorsStayWhileEntriesAreWrittenOnTop) {
    std::map<std::string, std::string> anchorOf;  // title -> anchor first seen
    const SDiary entries[] = {{"2024/5/1", "", "first", "c"},   {"2024/5/1", "", "second", "c"},
                              {"someday", "", "undated", "c"},  {"2024/5/2", "", "third", "c"},
                              {"2024/5/1", "", "late", "c"},    {"2024/4/30", "", "back", "c"},
                              {"someday", "", "undated2", "c"}, {"2024/6/1", "", "june", "c"}};
    for (const SDiary& entry : entries) {
        Write(entry);
        // Pages that do not exist yet give no matches, so only entries already written are
        // checked.
        for (const char* name : {"202404.html", "202405.html", "202406.html", "misc.html"}) {
            const std::string page = Month(name);
            const std::regex item("<div id=\"([^\"]*)\"><a href=\"[^\"]*\">([^<]*)</a>");
            for (auto it = std::sregex_iterator(page.begin(), page.end(), item);
                 it != std::sregex_iterator(); ++it) {
                // emplace keeps the first anchor seen for a title. A later different anchor then
                // fails the comparison.
                const auto [known, added] = anchorOf.emplace((*it)[2], (*it)[1]);
                EXPECT_EQ(known->second, (*it)[1]) << "the anchor of " << (*it)[2] << " moved";
            }
        }
    }
    EXPECT_EQ(anchorOf["first"], "d20240501");
    EXPECT_EQ(anchorOf["second"], "d20240501-2");
    // "late" was written last on May 1st, so counted from the oldest it is that day's third entry.
    EXPECT_EQ(anchorOf["late"], "d20240501-3");
    EXPECT_EQ(anchorOf["third"], "d20240502");
    EXPECT_TRUE(std::regex_match(anchorOf["undated"], std::regex("x[0-9a-f]{12}")));
    EXPECT_NE(anchorOf["undated"], anchorOf["undated2"]);
    // Each month page holds its month's entries, newest first; the undated go to misc.html.
    EXPECT_EQ(Ids(Month("202405.html")),
              (std::vector<std::string>{"d20240501-3", "d20240502", "d20240501-2", "d20240501"}));
    // The most recently written undated entry comes first.
    EXPECT_EQ(Ids(Month("misc.html")),
              (std::vector<std::string>{anchorOf["undated2"], anchorOf["undated"]}));
    EXPECT_EQ(Ids(Month("202404.html")), (std::vector<std::string>{"d20240430"}));
    EXPECT_TRUE(ui.errors.empty());
}

// Checks the diary page's month list, its permalinks into the month pages, and the prev/next links
// between months.
TEST_F(SiteTest, NavigationAndArchiveList) {
    Write({"2024/3/9", "", "march", "c"});
    Write({"2024/5/1", "", "may", "c"});
    Write({"x", "", "undated", "c"});
    Write({"2024/5/2", "", "may2", "c"});
    const std::string page = ReadBytes(settings.HtmlFileName);
    // Months are listed newest first with their entry counts, and March follows May directly
    // because April has no entries.
    EXPECT_NE(page.find("<ul class=\"archives\">\r\n"
                        "<li><a href=\"archive/202405.html\">2024" +
                        SumirelTest::Sjis(u8"年") + "5" + SumirelTest::Sjis(u8"月") +
                        "</a> (2)</li>\r\n<li><a href=\"archive/202403.html\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<li><a href=\"archive/misc.html\">"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"archive/202405.html#d20240502\">may2</a>"), std::string::npos);

    // May's older neighbour is March, since a month with no entries gets no page.
    EXPECT_NE(Month("202405.html").find("<a href=\"202403.html\" rel=\"prev\">2024"),
              std::string::npos);
    // The next marker became empty, leaving "| " at the end of the line.
    EXPECT_NE(Month("202405.html").find("| \r\n"), std::string::npos);  // no newer month
    // March has no older month, so the prev marker leaves two spaces before " | ".
    EXPECT_NE(Month("202403.html").find("top</a>  | <a href=\"202405.html\" rel=\"next\">"),
              std::string::npos);
    // The undated page gets neither link.
    EXPECT_NE(Month("misc.html").find("top</a>  | \r\n"), std::string::npos);
    // A month page links to its own entries by page name alone, without the folder.
    EXPECT_NE(Month("202405.html").find("<a href=\"202405.html#d20240501\">may</a>"),
              std::string::npos);
}

// Pins every generated file to an old timestamp to show which files a later command rewrites.
TEST_F(SiteTest, NewMonthRewritesOnlyPagesWhoseNavigationChanged) {
    // Shows one entry on the diary page, so a new month changes that page too.
    settings.Archive.PageEntries = 1;
    Write({"2024/3/9", "", "march", "c"});
    Write({"2024/4/9", "", "april", "c"});
    ASSERT_EQ(Rebuild(), CommandResult::Succeeded);
    const std::time_t old = 1000000000;
    for (const std::string& file : Generated()) {
        SetStamp(file, old);
    }
    const std::string march = Month("202403.html");
    const std::string april = Month("202404.html");

    // Nothing changed: a rebuild replaces nothing.
    ASSERT_EQ(Rebuild(), CommandResult::Succeeded);
    // A rebuild with no changes rewrites nothing: every timestamp stays as set.
    for (const std::string& file : Generated()) {
        EXPECT_EQ(Stamp(file), old) << file;
    }

    Write({"2024/5/1", "", "may", "c"});
    const std::string archive = settings.Archive.Folder + "/";
    // March's only neighbour is still April, so its bytes are the same and the file is not
    // touched.
    EXPECT_EQ(Stamp(archive + "202403.html"), old);  // its links did not change
    EXPECT_EQ(Month("202403.html"), march);
    EXPECT_NE(Stamp(archive + "202404.html"), old);  // it links to May now
    EXPECT_NE(Month("202404.html"), april);
    EXPECT_NE(Month("202404.html").find("rel=\"next\""), std::string::npos);
    // The diary page and the feed now lead with the May entry.
    EXPECT_NE(Stamp(settings.HtmlFileName), old);
    EXPECT_NE(Stamp(settings.Feed.FileName), old);
    EXPECT_TRUE(fs::exists(archive + "202405.html"));
}

// A Write renders only the month pages whose inputs changed, but a page changed or removed
// by hand, or a changed template, still gives the pages as a full rebuild would.
TEST_F(SiteTest, MonthPagesAreRightAfterHandEditsWithoutAFullRebuild) {
    Write({"2024/3/9", "", "march", "c"});
    Write({"2024/4/9", "", "april", "c"});
    const std::string march = Month("202403.html");
    // Hand-edits March and removes April, with no change to their entries.
    dir.Write("archive/202403.html", "edited by hand");
    fs::remove(settings.Archive.Folder + "/202404.html");
    Write({"2024/4/10", "", "april2", "c"});
    // The hand edit is replaced by the page a full rebuild would give.
    EXPECT_EQ(Month("202403.html"), march);
    // The removed page comes back with both April entries, the newest first.
    EXPECT_EQ(Ids(Month("202404.html")), (std::vector<std::string>{"d20240410", "d20240409"}));

    // A changed month template must reach every month page, even March, whose entries did not
    // change.
    dir.Write("Month.html", std::string("changed\r\n") + kEntryBlock + "\r\n");
    Write({"2024/4/11", "", "april3", "c"});
    EXPECT_TRUE(Month("202403.html").starts_with("changed\r\n")) << Month("202403.html");

    // The record of what the pages were built from may be lost or damaged: only work is lost.
    const std::string record = dir.File(".Diary.txt.site");
    ASSERT_TRUE(fs::exists(record));
    // Overwrites the build record with unreadable content and hand-edits March again. The rebuild
    // must still give the right pages and report no error.
    dir.Write(".Diary.txt.site", "garbage\n1 2 3 x\n");
    dir.Write("archive/202403.html", "edited again");
    ASSERT_EQ(Rebuild(), CommandResult::Succeeded);
    EXPECT_TRUE(Month("202403.html").starts_with("changed\r\n"));
    EXPECT_TRUE(ui.errors.empty());
}

// Checks how Archive.PageEntries limits the diary page, and where permalinks point without month
// pages.
TEST_F(SiteTest, DiaryPageHoldsTheNewestPageEntries) {
    for (int day = 1; day <= 3; ++day) {
        Write({"2024/5/" + std::to_string(day), "", "t", "c"});
    }
    // 0 and -1 show every entry, a limit at or above the entry count shows all three, and 2 shows
    // the two newest.
    const struct {
        int pageEntries;
        std::vector<std::string> ids;
    } cases[] = {
        {0, {"d20240503", "d20240502", "d20240501"}},
        {-1, {"d20240503", "d20240502", "d20240501"}},
        {2, {"d20240503", "d20240502"}},
        {3, {"d20240503", "d20240502", "d20240501"}},
        {50, {"d20240503", "d20240502", "d20240501"}},
    };
    for (const auto& c : cases) {
        settings.Archive.PageEntries = c.pageEntries;
        ASSERT_EQ(Rebuild(), CommandResult::Succeeded);
        // Ids are in page order, so each case also checks that the newest entry comes first.
        EXPECT_EQ(Ids(ReadBytes(settings.HtmlFileName)), c.ids) << c.pageEntries;
        // The month page always holds the whole month.
        EXPECT_EQ(Ids(Month("202405.html")).size(), 3u);
    }
    // Without month pages the permalinks stay on the diary page.
    settings.Archive.Folder.clear();
    // Clearing the folder turns month pages off, and the permalinks become fragments on the diary
    // page.
    settings.Archive.PageEntries = 0;
    ASSERT_EQ(Rebuild(), CommandResult::Succeeded);
    EXPECT_NE(ReadBytes(settings.HtmlFileName).find("<a href=\"#d20240502\">"), std::string::npos);
}

// Every relative link of every generated page leads to an existing file, and its fragment to
// an element with that id there.
void ExpectLinksResolve(const fs::path& root) {
    // Counts the links checked, so that a regex matching nothing cannot pass unnoticed.
    int links = 0;
    const std::regex href("href=\"([^\"]*)\"");
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = item.path().filename().string();
        if (!item.is_regular_file() || !name.ends_with(".html") || name == "Template.html" ||
            name == "Month.html") {
            continue;
        }
        const std::string page = ReadBytes(item.path().string());
        for (auto it = std::sregex_iterator(page.begin(), page.end(), href);
             it != std::sregex_iterator(); ++it) {
            const std::string link = (*it)[1];
            const std::size_t hash = link.find('#');
            const std::string file = link.substr(0, hash);
            // A link with only a fragment points into its own page. Other links are resolved from
            // the page's folder and normalized, so "../" steps out of it.
            const fs::path target =
                file.empty() ? item.path() : (item.path().parent_path() / file).lexically_normal();
            ++links;
            // ASSERT stops this function at the first link whose file is missing.
            ASSERT_TRUE(fs::is_regular_file(target)) << link << " in " << item.path();
            if (hash != std::string::npos) {
                // The fragment must appear as an id="..." attribute somewhere in the target page.
                const std::string id = "id=\"" + link.substr(hash + 1) + "\"";
                EXPECT_NE(ReadBytes(target.string()).find(id), std::string::npos)
                    << link << " in " << item.path();
            }
        }
    }
    // The site built by each caller has well over 20 links, so a lower count means pages or links
    // were lost.
    EXPECT_GT(links, 20);
}

TEST_F(SiteTest, EveryLinkOfTheSiteResolves) {
    // Places the month pages in a subfolder, in the page's own folder, and two levels down.
    for (const char* folder : {"archive", ".", "a/b"}) {
        SCOPED_TRACE(folder);
        TempDir site;
        settings.HtmlFileName = site.File("Diary.html");
        settings.Archive.Folder = site.File(folder);
        // The month pages link back to the diary page from wherever they are.
        const std::string back = std::string(folder) == "archive" ? "../Diary.html"
                                 : std::string(folder) == "."     ? "Diary.html"
                                                                  : "../../Diary.html";
        // The month template also lists the months, so month pages link to one another through
        // that list as well.
        settings.Archive.TemplateFileName = site.Write(
            "Month.html", "<a href=\"" + back + "\">top</a><!--prev--><!--next--><!--archives-->" +
                              kEntryBlock + "\r\n");
        settings.Archive.PageEntries = 3;
        // Empties the shared diary for each placement, since DiaryFileName still points into
        // `dir`.
        dir.Write("Diary.txt", "");
        // Includes repeated dates, a date that does not read, and 2024/2/30.
        for (const char* date : {"2023/12/31", "2024/1/1", "2024/1/1", "?", "2024/2/29",
                                 "2024/2/30", "2024/3/5", "2024/3/5"}) {
            Write({date, "", "t", "c"});
        }
        ExpectLinksResolve(site.Path());
    }
}

// The example workspace as scripts/run sets it up, its relative names taken from the current
// folder: a front page of the 10 newest entries with the list of months, and month pages.
TEST_F(SiteTest, ExampleWorkspaceBuildsALinkedSite) {
    // Runs the example workspace files in a fresh folder.
    TempDir site;
    for (const char* name :
         {"Template.html", "Month.html", "Diary.txt", "index.html", "sumirel.ini"}) {
        fs::copy_file(fs::path(SUMIREL_EXAMPLES) / name, site.Path() / name);
    }
    {
        // The current folder is the workspace's while the commands run, whatever happens.
        const struct Scope {
            // Remembers the current folder before the constructor changes it.
            fs::path old = fs::current_path();
            explicit Scope(const fs::path& folder) { fs::current_path(folder); }
            ~Scope() {
                std::error_code ec;
                // The error_code form cannot throw from the destructor, so the folder is restored
                // even while a failure unwinds.
                fs::current_path(old, ec);
            }
        } scope(site.Path());
        // The settings' relative names are resolved against the workspace, which is now the
        // current folder.
        settings = Sumirel::LoadSettings("sumirel.ini", 21);
        EXPECT_EQ(settings.Archive.PageEntries, 10);
        for (int day = 1; day <= 12; ++day) {
            // The month is 4 + day / 5: days 1 to 4 go to April, days 5 to 9 to May and days 10 to
            // 12 to June.
            Write(
                {"2024/" + std::to_string(4 + day / 5) + "/" + std::to_string(day), "", "t", "c"});
        }
        // An unreadable date, so this entry goes to misc.html.
        Write({SumirelTest::Sjis(u8"いつか"), "", "t", "c"});
    }

    const std::string page = ReadBytes(site.File("Diary.html"));
    // Counts overlapping occurrences, because each search resumes one byte after the last match.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // Thirteen entries were written, and the diary page shows only the 10 newest.
    EXPECT_EQ(count(page, "class=\"entry\""), 10u);
    EXPECT_EQ(count(page, "<li><a href=\"archive/"), 4u);  // April to June, and misc.html
    // Days 5 to 9 fall in May.
    EXPECT_EQ(count(ReadBytes(site.File("archive/202405.html")), "class=\"entry\""), 5u);
    ExpectLinksResolve(site.Path());
}

// Each folder lies outside the diary page's folder, so the rebuild must fail before writing
// anything.
TEST_F(SiteTest, FolderOutsideThePagesFolderIsRefused) {
    // A sibling folder, one reached with "..", and the filesystem root.
    for (const std::string& folder :
         {dir.Path().parent_path().string() + "/elsewhere", dir.File("../x"), std::string("/")}) {
        SCOPED_TRACE(folder);
        settings.Archive.Folder = folder;
        ui.errors.clear();
        EXPECT_EQ(Rebuild(), CommandResult::Failed);
        // The refusal is the only message reported.
        EXPECT_EQ(ui.errors, std::vector<std::string>{Sumirel::Messages::kArchiveOutside});
        // The check runs before the diary page is saved, so no diary page appears.
        EXPECT_FALSE(fs::exists(settings.HtmlFileName));
        // Nor is the refused folder created.
        EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "elsewhere"));
    }
}

}  // namespace
