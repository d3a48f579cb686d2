/*
 * Checks the whole path from a settings file to the Settings it yields. That covers defaults for
 * missing keys, where relative file names land, scrambled credentials, and the '<'-joined list of
 * other files. It also checks that CheckFileRoles refuses two roles on one file, that an
 * unreadable file raises FileError, that every table key is unique, and that SettingsWriter keeps
 * value types and file modes. Tests that depend on defaults switch the current folder with
 * CurrentFolderScope, because default file names are built from it.
 */
#include "settings/LoadSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "settings/FileRoles.h"
#include "settings/Scramble.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsTable.h"
#include "support/TempDir.h"

namespace {

using namespace Sumirel;
using SumirelTest::ReadBytes;
using SumirelTest::Sjis;
using SumirelTest::TempDir;
using Lines = std::vector<std::string>;

// Makes `folder` the current folder for the life of the object.
class CurrentFolderScope {
public:
    // The old folder is taken in the initializer, before the switch, so the destructor can return
    // to it.
    explicit CurrentFolderScope(const std::filesystem::path& folder)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // The error_code overload keeps a failed restore from throwing out of a destructor, which
    // would end the program.
    ~CurrentFolderScope() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }

private:
    std::filesystem::path old_;
};

// The expected default names are built from this resolved form, so a temp folder reached through a
// link still compares equal.
std::string Canonical(const TempDir& dir) {
    return std::filesystem::canonical(dir.Path()).string();
}

// The second argument is the port used when the file has no Port key, as the last line shows with
// 2121.
TEST(LoadSettingsTest, MissingFileGivesEveryDefault) {
    TempDir work;
    const CurrentFolderScope scope(work.Path());
    const Settings s = LoadSettings(work.File("none.ini"), 21);
    const std::string here = Canonical(work);
    EXPECT_EQ(s.DiaryFileName, here + "/Diary.txt");
    EXPECT_EQ(s.HtmlFileName, here + "/Diary.html");
    EXPECT_EQ(s.TemplateFileName, here + "/Template.html");
    EXPECT_EQ(s.Separators.YearSep, "/");
    EXPECT_EQ(s.Separators.MonSep, "/");
    EXPECT_EQ(s.Separators.DaySep, "");
    EXPECT_EQ(s.AddStrings.LenStartString, "");
    EXPECT_EQ(s.AddStrings.LenEndString, "<BR>");
    EXPECT_TRUE(s.OtherFiles.empty());
    EXPECT_EQ(s.Ftp.HostName, "");
    EXPECT_EQ(s.Ftp.ID, "");
    EXPECT_EQ(s.Ftp.Pass, "");
    EXPECT_EQ(s.Ftp.DefaultDir, "");
    EXPECT_EQ(s.Ftp.Port, 21);
    EXPECT_FALSE(s.Ftp.DialUp);
    EXPECT_FALSE(s.Ftp.QuitDialUp);
    EXPECT_EQ(s.Ftp.DialEntryName, "");
    EXPECT_EQ(s.Ftp.DialID, "");
    EXPECT_EQ(s.Ftp.DialPass, "");
    EXPECT_EQ(s.Feed.FileName, "");
    EXPECT_EQ(s.Feed.Url, "");
    EXPECT_EQ(s.Feed.Title, "");
    EXPECT_EQ(s.Feed.Entries, 15);
    EXPECT_EQ(s.Archive.Folder, "");
    EXPECT_EQ(s.Archive.TemplateFileName, "");
    EXPECT_EQ(s.Archive.PageEntries, 0);
    EXPECT_EQ(LoadSettings(work.File("none.ini"), 2121).Ftp.Port, 2121);
}

// DaySep=d proves the file in the program folder was read, yet the default files are still placed
// in the work folder.
TEST(LoadSettingsTest, DefaultFilesFollowTheCurrentFolderNotTheSettingsFile) {
    TempDir program;
    TempDir work;
    const std::string ini = program.Write("sumirel.ini", "[Settings]\r\nDaySep=d\r\n");
    const CurrentFolderScope scope(work.Path());
    const Settings s = LoadSettings(ini, 21);
    EXPECT_EQ(s.Separators.DaySep, "d");
    EXPECT_EQ(s.DiaryFileName, Canonical(work) + "/Diary.txt");
    EXPECT_EQ(s.TemplateFileName, Canonical(work) + "/Template.html");
}

TEST(LoadSettingsTest, ReadsEveryKey) {
    TempDir dir;
    const std::string ini = dir.Write(
        "sumirel.ini", "[Files]\r\nDiaryFileName=d.txt\r\nHtmlFileName=" + Sjis("日記.html") +
                           "\r\nTemplateFileName=t.html\r\n"
                           "[Settings]\r\nYearSep=" +
                           Sjis("年") + "\r\nMonSep=" + Sjis("月") + "\r\nDaySep=" + Sjis("日") +
                           "\r\nLenStartString=<P>\r\nLenEndString=\r\n"
                           "OtherFiles=/www/index.html</www/top.html<\r\n"
                           "[FTP]\r\nHostName=ftp.example.jp\r\nID=" +
                           ScrambleText("user") + "\r\nPass=" + ScrambleText("secret") +
                           "\r\nDefaultDir=/public_html\r\n"
                           "Port=2121\r\nDialUp=1\r\nQuitDialUp=1\r\nDialEntryName=" +
                           Sjis("接続") + "\r\nDialID=" + ScrambleText("dial") +
                           "\r\nDialPass=" + ScrambleText("dpw") +
                           "\r\n[Feed]\r\nFileName=/www/atom.xml\r\n"
                           "Url=https://example.jp/diary/Diary.html\r\nTitle=" +
                           Sjis("日々") + "\r\nEntries=30\r\n"
                           "[Archive]\r\nFolder=archive\r\nTemplateFileName=month.html\r\n"
                           "PageEntries=10\r\n");
    // Credentials come back unscrambled, so Pass equals the plain "secret" that was scrambled into
    // the file.
    const Settings s = LoadSettings(ini, 21);
    EXPECT_EQ(s.DiaryFileName, "d.txt");
    EXPECT_EQ(s.HtmlFileName, Sjis("日記.html"));
    EXPECT_EQ(s.TemplateFileName, "t.html");
    // Year, month and day are each followed by their separator, with no zero padding, giving the
    // 2024, 3, 5 example below.
    EXPECT_EQ(FormatDate(2024, 3, 5, s.Separators), Sjis("2024年3月5日"));
    EXPECT_EQ(s.AddStrings.LenStartString, "<P>");
    EXPECT_EQ(s.AddStrings.LenEndString, "");  // present but empty: not the default
    EXPECT_EQ(s.OtherFiles, (Lines{"/www/index.html", "/www/top.html"}));
    EXPECT_EQ(s.Ftp.HostName, "ftp.example.jp");
    EXPECT_EQ(s.Ftp.ID, "user");
    EXPECT_EQ(s.Ftp.Pass, "secret");
    EXPECT_EQ(s.Ftp.DefaultDir, "/public_html");
    EXPECT_EQ(s.Ftp.Port, 2121);
    EXPECT_TRUE(s.Ftp.DialUp);
    EXPECT_TRUE(s.Ftp.QuitDialUp);
    EXPECT_EQ(s.Ftp.DialEntryName, Sjis("接続"));
    EXPECT_EQ(s.Ftp.DialID, "dial");
    EXPECT_EQ(s.Ftp.DialPass, "dpw");
    EXPECT_EQ(s.Feed.FileName, "/www/atom.xml");
    EXPECT_EQ(s.Feed.Url, "https://example.jp/diary/Diary.html");
    EXPECT_EQ(s.Feed.Title, Sjis("日々"));
    EXPECT_EQ(s.Feed.Entries, 30);
    EXPECT_EQ(s.Archive.Folder, "archive");
    EXPECT_EQ(s.Archive.TemplateFileName, "month.html");
    EXPECT_EQ(s.Archive.PageEntries, 10);

    // A second load of the same file gives the same list and password, so loading keeps no state
    // between calls.
    const Settings again = LoadSettings(ini, 21);
    EXPECT_EQ(again.OtherFiles, s.OtherFiles);
    EXPECT_EQ(again.Ftp.Pass, s.Ftp.Pass);
}

// Relative names of the page, template, feed and target files are taken beside the diary
// file; a relative diary name itself stays relative to the current folder.
TEST(LoadSettingsTest, RelativeNamesAreTakenBesideTheDiary) {
    // folder is the diary's folder text, with its slash. A bare "Diary.txt" gives "" and leaves
    // the other names as written. "../T.html" is joined without being shortened, and an absolute
    // target is kept as it is.
    const struct {
        const char* name;
        std::string diary;
        std::string folder;  // where the relative names land
    } cases[] = {
        {"absolute_diary", "/site/diary/Diary.txt", "/site/diary/"},
        {"relative_diary_in_a_folder", "diary/Diary.txt", "diary/"},
        {"bare_diary_name", "Diary.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ini =
            dir.Write("sumirel.ini", "[Files]\r\nDiaryFileName=" + c.diary +
                                         "\r\nHtmlFileName=Diary.html\r\nTemplateFileName=../"
                                         "T.html\r\n[Settings]\r\nOtherFiles=index.html</abs/"
                                         "top.html<\r\n[Feed]\r\nFileName=atom.xml\r\n");
        const Settings s = LoadSettings(ini, 21);
        EXPECT_EQ(s.DiaryFileName, c.diary);
        EXPECT_EQ(s.HtmlFileName, c.folder + "Diary.html");
        EXPECT_EQ(s.TemplateFileName, c.folder + "../T.html");
        EXPECT_EQ(s.Feed.FileName, c.folder + "atom.xml");
        EXPECT_EQ(s.OtherFiles, (Lines{c.folder + "index.html", "/abs/top.html"}));
    }
}

// Any negative or non-numeric count becomes 10, while 0 is kept as a real setting.
TEST(LoadSettingsTest, NegativeOrUnreadableBackupCountMeansTheDefault) {
    const struct {
        const char* stored;
        std::int32_t count;
    } cases[] = {{"-1", 10}, {"-100", 10}, {"many", 10}, {"0", 0}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        const std::string ini =
            dir.Write("sumirel.ini", std::string("[Settings]\r\nBackupCount=") + c.stored + "\r\n");
        EXPECT_EQ(LoadSettings(ini, 21).BackupCount, c.count);
    }
}

// Files are compared as files, not as text. A path through "..", a symbolic link and a hard link
// all count as the diary itself. A feed that names the page file is refused even though the page
// does not exist yet.
TEST(FileRolesTest, TwoRolesOnOneFileAreRefusedNamingBoth) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("site"));
    const std::string diary = dir.Write("site/Diary.txt", "");
    std::filesystem::create_symlink(diary, dir.File("site/Link.txt"));
    std::filesystem::create_hard_link(diary, dir.File("Hard.txt"));
    // A fresh Settings for every case, so one case's change never leaks into the next.
    const auto base = [&] {
        Settings s;
        s.DiaryFileName = diary;
        s.HtmlFileName = dir.File("site/Diary.html");
        s.TemplateFileName = dir.File("site/Template.html");
        s.Feed.FileName = dir.File("site/atom.xml");
        // A duplicated target and an empty line are both accepted, as the check below shows.
        s.OtherFiles = {dir.File("index.html"), dir.File("index.html"), ""};
        return s;
    };
    EXPECT_NO_THROW(CheckFileRoles(base())) << "a target listed twice or an empty line";

    const struct {
        const char* name;
        void (*change)(Settings&, const TempDir&);
        std::string first, second;  // the roles named
    } cases[] = {
        {"page_is_the_diary", [](Settings& s, const TempDir&) { s.HtmlFileName = s.DiaryFileName; },
         "日記ファイル", "日記ページ"},
        {"page_through_dot_dot",
         [](Settings& s, const TempDir& d) { s.HtmlFileName = d.File("site/../site/Diary.txt"); },
         "日記ファイル", "日記ページ"},
        {"template_is_a_link_to_the_diary",
         [](Settings& s, const TempDir& d) { s.TemplateFileName = d.File("site/Link.txt"); },
         "日記ファイル", "テンプレート"},
        {"target_is_a_hard_link_to_the_diary",
         [](Settings& s, const TempDir& d) { s.OtherFiles.push_back(d.File("Hard.txt")); },
         "日記ファイル", "更新するファイル"},
        {"feed_is_the_page_not_yet_made",
         [](Settings& s, const TempDir&) { s.Feed.FileName = s.HtmlFileName; }, "日記ページ",
         "フィード"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = base();
        c.change(s, dir);
        try {
            CheckFileRoles(s);
            ADD_FAILURE() << "not refused";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            // Role names are searched for in their Sjis form. The first role must begin the
            // message, and the second and the closing phrase must appear somewhere in it.
            const auto first = message.find(Sjis(c.first));
            const auto second = message.find(Sjis(c.second));
            EXPECT_EQ(first, 0u) << message;
            EXPECT_NE(second, std::string::npos) << message;
            EXPECT_NE(message.find(Sjis("は同じファイルです")), std::string::npos) << message;
        }
    }
}

// Port falls back to 21 when it cannot be read. Any non-zero DialUp number counts as true, and a
// word counts as false. "$1F90" read as hex is 0x1F90, which is 8080.
TEST(LoadSettingsTest, HandWrittenPortsFlagsAndCredentials) {
    const struct {
        const char* name;
        std::string ftp;
        std::int32_t port;
        bool dialUp;
        std::string id;
    } cases[] = {
        {"letters in Port", "Port=abc\r\nDialUp=word\r\n", 21, false, ""},
        {"hex Port, DialUp 2", "Port=0x15\r\nDialUp=2\r\n", 21, true, ""},
        {"other hex Port", "port=$1F90\r\ndialup=0\r\n", 8080, false, ""},
        // A plain ID typed by hand is unscrambled all the same: a+1, b+9, c+9.
        {"plain ID", "ID=abc\r\n", 21, false, "bkl"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = LoadSettings(dir.Write("sumirel.ini", "[FTP]\r\n" + c.ftp), 21);
        EXPECT_EQ(s.Ftp.Port, c.port);
        EXPECT_EQ(s.Ftp.DialUp, c.dialUp);
        EXPECT_EQ(s.Ftp.ID, c.id);
    }
}

TEST(LoadSettingsTest, CredentialWithBlankAndQuoteWhenScrambledSurvives) {
    // "!+" scrambles to " \"" ('!' - 1, '+' - 9): it begins with a blank and ends with a quote.
    ASSERT_EQ(ScrambleText("!+"), " \"");
    TempDir dir;
    // The file is written straight through IniFile, so the test covers how LoadSettings reads raw
    // values that begin with a blank or end with a quote.
    IniFile ini(dir.File("sumirel.ini"));
    ini.WriteString(SettingsKeys::kFtp, "Pass", ScrambleText("!+"));
    // " x " has blanks at both ends before scrambling, and they must survive the round trip.
    ini.WriteString(SettingsKeys::kFtp, "DialPass", ScrambleText(" x "));
    const Settings s = LoadSettings(ini.FileName(), 21);
    EXPECT_EQ(s.Ftp.Pass, "!+");
    EXPECT_EQ(s.Ftp.DialPass, " x ");
}

// Each '<' ends an entry, so a final '<' adds no empty entry at the end. An empty string gives no
// entries, and "<" alone gives one empty entry.
TEST(LoadSettingsTest, SplitOtherFiles) {
    const struct {
        const char* name;
        std::string stored;
        Lines expected;
    } cases[] = {
        {"two paths each ending its line", "a.html<b.html<", {"a.html", "b.html"}},
        {"two in a row give an empty entry", "a.html<<b.html", {"a.html", "", "b.html"}},
        {"single path", "a.html", {"a.html"}},
        {"empty", "", {}},
        {"only a line break", "<", {""}},
        {"Shift-JIS path", Sjis("日記.html") + "<", {Sjis("日記.html")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitOtherFiles(c.stored), c.expected);
    }
}

// Each CRLF becomes '<', so the stored text ends with '<' only when the box's last line ended with
// a line break.
TEST(LoadSettingsTest, StoreOtherFiles) {
    const struct {
        const char* name;
        std::string box;
        std::string stored;
    } cases[] = {
        {"lines each ending", "a.html\r\nb.html\r\n", "a.html<b.html<"},
        {"empty line between", "a.html\r\n\r\nb.html", "a.html<<b.html"},
        {"single path", "a.html", "a.html"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreOtherFiles(c.box), c.stored);
    }
    // Splitting a stored value gives back the box's lines.
    EXPECT_EQ(SplitOtherFiles(StoreOtherFiles("a\r\nb\r\n")), (Lines{"a", "b"}));
}

// DateSeparator{} stands for "/", "/" and "" after the day. With all three empty, the digits run
// together, as "202419" shows.
TEST(LoadSettingsTest, FormatDate) {
    EXPECT_EQ(FormatDate(2024, 3, 5, DateSeparator{}), "2024/3/5");
    EXPECT_EQ(FormatDate(1999, 12, 31, DateSeparator{"-", "-", "."}), "1999-12-31.");
    EXPECT_EQ(FormatDate(2024, 1, 9, DateSeparator{"", "", ""}), "202419");
}

}  // namespace

namespace {

// A settings file that exists but cannot be read is never "all defaults": those would name
// the diary files of whatever folder is current.
TEST(LoadSettingsTest, UnreadableFileRaisesNamingIt) {
    // A folder given as the settings file exists but cannot be read as a file, which is what
    // raises the error here.
    TempDir dir;
    const std::string folder = dir.File("folder.ini");
    std::filesystem::create_directory(folder);
    try {
        LoadSettings(folder);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Path(), folder);
    }
    // A readable file without one usable line still gives every default.
    const Settings s = LoadSettings(dir.Write("junk.ini", "junk\r\n[Files\r\n"));
    EXPECT_EQ(s.AddStrings.LenEndString, "<BR>");
    EXPECT_EQ(s.Ftp.Port, 21);
}

// Every key has one row, and a writer of a credential leaves the file to its owner alone.
TEST(LoadSettingsTest, TableAndWriter) {
    std::set<std::string> keys;
    // Section and key together must be unique across the table, so each key has one row.
    for (const SettingRow& row : SettingsTable()) {
        EXPECT_TRUE(keys.insert(std::string(row.Section) + "/" + row.Key).second) << row.Key;
    }
    EXPECT_THROW(FindSettingRow(SettingsKeys::kFtp, "NoSuchKey"), std::logic_error);

    TempDir dir;
    const std::string ini = dir.Write("sumirel.ini", "[FTP]\r\nHostName=old\r\n");
    // The mode is set by hand first, so the check below does not depend on the umask.
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    SettingsWriter plain(ini);
    plain.Text(SettingsKeys::kFtp, "HostName", "host");
    // Writing an integer to a text key throws, but the earlier Text write still reaches the file
    // on Commit, as the bytes below show.
    EXPECT_THROW(plain.Integer(SettingsKeys::kFtp, "HostName", 1), std::logic_error);
    plain.Commit();
    struct stat info {};
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // Writing the Pass credential narrows the file to 0600, while the plain write above kept 0644.
    // Pass is stored scrambled and Port as plain digits, added after the existing HostName line.
    SettingsWriter secret(ini);
    secret.Text(SettingsKeys::kFtp, "Pass", "pw");
    secret.Integer(SettingsKeys::kFtp, "Port", 2121);
    secret.Commit();
    ASSERT_EQ(::stat(ini.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(ini),
              "[FTP]\r\nHostName=host\r\nPass=" + ScrambleText("pw") + "\r\nPort=2121\r\n");
    const Settings s = LoadSettings(ini);
    EXPECT_EQ(s.Ftp.Pass, "pw");
    EXPECT_EQ(s.Ftp.Port, 2121);
}

}  // namespace
