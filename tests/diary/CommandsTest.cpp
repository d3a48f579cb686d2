/*
 * Tests WriteCommand and RebuildCommand by driving them through ScriptedUi, which answers yes/no
 * questions from a queue and records every question, closing message, error and engine message as
 * a prefixed string. Each test builds files in a TempDir, runs one or more commands, then checks
 * the returned CommandResult, the exact sequence shown, and the bytes of the diary, page, other
 * files and the backups listed by BackupsOf. Together they pin down the order of a Write: guards
 * and questions first, then the diary, the page, and the other files in list order.
 */
#include "diary/Commands.h"

#include <deque>

#include <gtest/gtest.h>

#include "diary/Messages.h"
#include "platform/Backups.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace {

using Sumirel::CommandResult;
using Sumirel::SDiary;
using SumirelTest::ReadBytes;
using SumirelTest::TempDir;
namespace Messages = Sumirel::Messages;

// Answers questions from a script and records everything the command shows, in order.
class ScriptedUi : public Sumirel::CommandUi {
public:
    // Answers are used front to back, one per AskYesNo. The default empty queue means any question
    // at all fails the test.
    explicit ScriptedUi(std::deque<bool> answers = {}) : answers_(std::move(answers)) {}
    bool AskYesNo(const std::string& question) override {
        shown.push_back("ask:" + question);
        // An unexpected question fails the test but is still answered false, so the command
        // follows its declining path and the rest of the test keeps running.
        EXPECT_FALSE(answers_.empty()) << "unexpected question";
        if (answers_.empty()) {
            return false;
        }
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void ShowClosingMessage(const std::string& message) override {
        shown.push_back("close:" + message);
    }
    void ShowError(const std::string& message) override { shown.push_back("error:" + message); }
    void ShowEngineMessage(const std::string& message) override {
        shown.push_back("engine:" + message);
    }
    // Each entry carries its kind as a prefix ("ask:", "close:", "error:", "engine:"), so a test
    // can check the whole sequence with one vector comparison.
    std::vector<std::string> shown;

private:
    std::deque<bool> answers_;
};

// Builds the same prefixed string that ScriptedUi records, so expected sequences can be written
// from the Messages constants.
std::string Ask(const char* question) {
    return std::string("ask:") + question;
}
std::string Close(const char* message) {
    return std::string("close:") + message;
}
// The diary text for one entry is FormatEntryBlock followed by CRLF. Joining several of these
// builds a diary with several entries.
std::string DiaryOf(const SDiary& entry) {
    return Sumirel::FormatEntryBlock(entry) + "\r\n";
}

class CommandsTest : public testing::Test {
protected:
    // The diary starts empty and the page file is named but not created. The template has one
    // block rendering title:contents, and the one other file holds empty title_sng markers. Later
    // assertions compare against these exact bytes, for example the page "edited:x<BR>".
    void SetUp() override {
        settings.DiaryFileName = dir.Write("Diary.txt", "");
        settings.HtmlFileName = dir.File("Diary.html");
        settings.TemplateFileName = dir.Write(
            "Template.html", "<!--sumirel--><!--title-->:<!--contents--><!--end_sumirel-->");
        settings.AddStrings = {"", "<BR>"};
        settings.OtherFiles = {dir.Write("index.html", "<!--title_sng--><!--/title_sng-->")};
    }
    TempDir dir;
    Sumirel::Settings settings;
};

TEST_F(CommandsTest, WriteQuestionsAndAnswers) {
    struct {
        const char* name;
        SDiary entry;
        std::deque<bool> answers;
        std::vector<std::string> shown;
        CommandResult result;
    } cases[] = {
        {"nothing_missing_no_question",
         {"d", "w", " ", "c"},
         {},
         {Close(Messages::kWriteDone)},
         CommandResult::Succeeded},
        {"no_title_declined",
         {"d", "w", "", ""},
         {false},
         {Ask(Messages::kAskNoTitle)},
         CommandResult::NotRun},
        {"no_contents_declined",
         {"d", "w", "t", ""},
         {false},
         {Ask(Messages::kAskNoContents)},
         CommandResult::NotRun},
        {"both_missing_both_accepted",
         {"d", "w", "", ""},
         {true, true},
         {Ask(Messages::kAskNoTitle), Ask(Messages::kAskNoContents), Close(Messages::kWriteDone)},
         CommandResult::Succeeded},
    };
    // All cases share one diary file, so each case compares against the bytes it had before
    // running. No succeeded case repeats the entry just written, so the duplicate question never
    // comes up here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadBytes(settings.DiaryFileName);
        ScriptedUi ui(c.answers);
        EXPECT_EQ(Sumirel::WriteCommand(settings, c.entry, ui), c.result);
        EXPECT_EQ(ui.shown, c.shown);
        // A command that is NotRun must leave the diary byte-identical.
        if (c.result == CommandResult::NotRun) {
            EXPECT_EQ(ReadBytes(settings.DiaryFileName), before);
        } else {
            // A succeeded Write leaves the diary starting with the Start tag, CRLF and the Date
            // tag. The other file gets the new title between its markers plus CRLF, and in the
            // last case the empty title leaves the markers empty.
            EXPECT_EQ(ReadBytes(settings.DiaryFileName).substr(0, 20), "<Start>\r\n<Date>d</Da");
            EXPECT_EQ(ReadBytes(settings.OtherFiles[0]),
                      "<!--title_sng-->" + c.entry.Title + "<!--/title_sng-->\r\n");
        }
    }
}

TEST_F(CommandsTest, WriteGuardsOnMissingFileNames) {
    // Member pointers clear one file name at a time on a copy of settings. With either name empty
    // the command returns NotRun before asking anything, even though the entry has no title or
    // contents.
    for (auto clear : {&Sumirel::Settings::DiaryFileName, &Sumirel::Settings::HtmlFileName}) {
        Sumirel::Settings s = settings;
        s.*clear = "";
        ScriptedUi ui;
        EXPECT_EQ(Sumirel::WriteCommand(s, {"d", "w", "", ""}, ui), CommandResult::NotRun);
        EXPECT_TRUE(ui.shown.empty());
    }
    EXPECT_EQ(ReadBytes(settings.DiaryFileName), "");
    // Neither run touched the diary, and the page file was never created; ReadBytes gives
    // "<missing>" for it.
    EXPECT_EQ(ReadBytes(settings.HtmlFileName), "<missing>");
}

TEST_F(CommandsTest, WriteWithFailingPageKeepsEntryAndSkipsTargets) {
    // A block with no end marker makes the page build fail after the entry is already stored. The
    // user sees the kNoBlockEnd error and then the kWriteFailed close, and the other file stays
    // unchanged.
    dir.Write("Template.html", "<!--sumirel-->unclosed");
    ScriptedUi ui;
    EXPECT_EQ(Sumirel::WriteCommand(settings, {"d", "w", "t", "c"}, ui), CommandResult::Failed);
    EXPECT_EQ(ui.shown, (std::vector<std::string>{std::string("error:") + Messages::kNoBlockEnd,
                                                  Close(Messages::kWriteFailed)}));
    EXPECT_NE(ReadBytes(settings.DiaryFileName).find("<Title>t</Title>"), std::string::npos);
    EXPECT_EQ(ReadBytes(settings.OtherFiles[0]), "<!--title_sng--><!--/title_sng-->");
}

TEST_F(CommandsTest, WriteWithMissingTargetFileAfterPageSaysTheWriteFailed) {
    ScriptedUi ui;
    // The missing file is added second, so the first target is updated before the second one
    // fails. The error text names the missing path.
    settings.OtherFiles.push_back(dir.File("missing.html"));
    EXPECT_EQ(Sumirel::WriteCommand(settings, {"d", "w", "t", "c"}, ui), CommandResult::Failed);
    // The entry, the page and the first target were written before the failure.
    EXPECT_NE(ReadBytes(settings.DiaryFileName).find("<Title>t</Title>"), std::string::npos);
    EXPECT_NE(ReadBytes(settings.HtmlFileName).find("t:c<BR>"), std::string::npos);
    EXPECT_EQ(ReadBytes(settings.OtherFiles[0]), "<!--title_sng-->t<!--/title_sng-->\r\n");
    // Exactly two messages are shown: one error, then the failure close, with no engine messages.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_TRUE(ui.shown[0].starts_with("error:")) << ui.shown[0];
    EXPECT_NE(ui.shown[0].find(dir.File("missing.html")), std::string::npos);
    EXPECT_EQ(ui.shown[1], Close(Messages::kWriteFailed));
}

TEST_F(CommandsTest, WriteAsksBeforeRepeatingTheNewestEntry) {
    // The contents hold a CRLF, so the duplicate check must compare multi-line contents after they
    // are read back from the diary.
    const SDiary newest{"d", "w", "t", "line1\r\nline2"};
    const struct {
        const char* name;
        std::string diary;
        SDiary entry;
        std::deque<bool> answers;
        bool asked;
        CommandResult result;
    } cases[] = {
        {"same_declined", DiaryOf(newest), newest, {false}, true, CommandResult::NotRun},
        {"same_accepted", DiaryOf(newest), newest, {true}, true, CommandResult::Succeeded},
        {"other_contents",
         DiaryOf(newest),
         {"d", "w", "t", "line1"},
         {},
         false,
         CommandResult::Succeeded},
        {"other_date",
         DiaryOf(newest),
         {"e", "w", "t", newest.Contents},
         {},
         false,
         CommandResult::Succeeded},
        // Only the newest entry counts: an older one equal to the entry is no question.
        {"older_equal",
         DiaryOf({"x", "", "new", "c"}) + DiaryOf(newest),
         newest,
         {},
         false,
         CommandResult::Succeeded},
        {"damaged_diary_no_question",
         "<Start>" + DiaryOf(newest).substr(7, 40),
         newest,
         {},
         false,
         CommandResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("Diary.txt", c.diary);
        ScriptedUi ui(c.answers);
        EXPECT_EQ(Sumirel::WriteCommand(settings, c.entry, ui), c.result);
        // asked holds only when the very first thing shown is the duplicate question.
        EXPECT_EQ(!ui.shown.empty() && ui.shown[0] == Ask(Messages::kAskDuplicate), c.asked);
        if (c.result == CommandResult::NotRun) {
            EXPECT_EQ(ReadBytes(settings.DiaryFileName), c.diary);
        }
    }
}

TEST_F(CommandsTest, WriteKeepsTheNewestBackupsOfTheDiary) {
    // There are three writes with room for two copies. BackupsOf lists the copies oldest first, so
    // kept[1] is the newest.
    settings.BackupCount = 2;
    for (const char* title : {"one", "two", "three"}) {
        ScriptedUi ui;
        ASSERT_EQ(Sumirel::WriteCommand(settings, {"d", "w", title, "c"}, ui),
                  CommandResult::Succeeded);
    }
    const std::vector<std::string> kept = Sumirel::BackupsOf(settings.DiaryFileName);
    ASSERT_EQ(kept.size(), 2u);
    // The newest copy is the diary as it stood before the last write.
    EXPECT_NE(ReadBytes(kept[1]).find("<Title>two</Title>"), std::string::npos);
    EXPECT_EQ(ReadBytes(kept[1]).find("three"), std::string::npos);

    // Rebuild replaces no diary and keeps no copy of it.
    ScriptedUi ui;
    // The raised count shows Rebuild neither adds copies nor prunes the existing two.
    settings.BackupCount = 5;
    ASSERT_EQ(Sumirel::RebuildCommand(settings, ui), CommandResult::Succeeded);
    EXPECT_EQ(Sumirel::BackupsOf(settings.DiaryFileName).size(), 2u);
}

// Seven writes within one second: the copies kept are the newest three, the newest of them
// the diary as it stood before the last write.
TEST_F(CommandsTest, QuickWritesKeepTheNewestCopies) {
    settings.BackupCount = 3;
    for (int i = 1; i <= 7; ++i) {
        ScriptedUi ui;
        ASSERT_EQ(Sumirel::WriteCommand(settings, {"d", "w", "t" + std::to_string(i), "c"}, ui),
                  CommandResult::Succeeded);
    }
    // Each copy is counted by its Start tags. The copy made before write i holds i-1 entries, so
    // {4, 5, 6} are the copies from writes 5, 6 and 7, oldest first.
    std::vector<std::size_t> entriesKept;
    for (const std::string& copy : Sumirel::BackupsOf(settings.DiaryFileName)) {
        const std::string text = ReadBytes(copy);
        std::size_t entries = 0;
        for (auto at = text.find("<Start>"); at != std::string::npos;
             at = text.find("<Start>", at + 1)) {
            ++entries;
        }
        entriesKept.push_back(entries);
    }
    EXPECT_EQ(entriesKept, (std::vector<std::size_t>{4, 5, 6}));
}

// The diary's own tags typed into any field: the entry is stored so that the diary stays
// readable, later Writes and Rebuilds work, and the page shows the tag as text.
TEST_F(CommandsTest, DiaryTagsTypedIntoAFieldStayText) {
    // This template renders all four fields, so a tag typed into any of them reaches the page.
    dir.Write("Template.html",
              "<!--sumirel--><!--date-->|<!--weather-->|<!--title-->:<!--contents-->"
              "<!--end_sumirel-->");
    const struct {
        const char* name;
        // A member pointer lets one loop place the tag into each field in turn.
        std::string SDiary::*field;
    } fields[] = {{"date", &SDiary::Date},
                  {"weather", &SDiary::Wheather},
                  {"title", &SDiary::Title},
                  {"contents", &SDiary::Contents}};
    for (const auto& f : fields) {
        for (const std::string tag : {"<End>", "</Contents>", "<Start>", "<Title>"}) {
            SCOPED_TRACE(std::string(f.name) + " " + tag);
            // The diary is reset for every field and tag pair, so each one starts from an empty
            // file.
            dir.Write("Diary.txt", "");
            SDiary typed{"d", "w", "t", "c"};
            // Example: for the title and "<End>", the title becomes "The <End> of summer".
            typed.*f.field = "The " + tag + " of summer";
            ScriptedUi ui;
            ASSERT_EQ(Sumirel::WriteCommand(settings, typed, ui), CommandResult::Succeeded)
                << testing::PrintToString(ui.shown);
            // Typed again, the entry is recognised as the newest one.
            ScriptedUi again({false});
            EXPECT_EQ(Sumirel::WriteCommand(settings, typed, again), CommandResult::NotRun);
            ScriptedUi later;
            // A different second entry forces the Write to parse a diary that holds the typed tag.
            EXPECT_EQ(Sumirel::WriteCommand(settings, {"d2", "w2", "t2", "c2"}, later),
                      CommandResult::Succeeded)
                << testing::PrintToString(later.shown);
            ScriptedUi rebuild;
            EXPECT_EQ(Sumirel::RebuildCommand(settings, rebuild), CommandResult::Succeeded);
            // For "<End>" this expects "The &lt;End> of summer". Only the opening angle bracket is
            // checked as escaped.
            const std::string shown = "The &lt;" + tag.substr(1) + " of summer";
            EXPECT_NE(ReadBytes(settings.HtmlFileName).find(shown), std::string::npos)
                << ReadBytes(settings.HtmlFileName);
        }
    }
}

// Text above the diary's first entry is dropped by a Write: only after a question, and
// never without a copy of it.
TEST_F(CommandsTest, TextAboveTheFirstEntryIsDroppedOnlyWhenAllowedAndIsKeptInACopy) {
    std::string notes;
    // This makes 1000 CRLF lines of notes with no entry at all, so the whole file counts as text
    // above the first entry.
    for (int i = 1; i <= 1000; ++i) {
        notes += "note " + std::to_string(i) + "\r\n";
    }
    const std::string entry = DiaryOf({"old", "", "t", "c"});
    const struct {
        const char* name;
        std::string diary;
        std::size_t lines;  // 0: nothing is asked
        bool answer;
    } cases[] = {
        {"notes_file_declined", notes, 1000, false},
        {"notes_file_accepted", notes, 1000, true},
        {"notes_above_entries_accepted", "heading\nsecond line" + entry, 2, true},
        {"blank_lines_above_entries", "\r\n\r\n" + entry, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case keeps copies from one case out of the next case's BackupsOf.
        TempDir place;
        settings.DiaryFileName = place.Write("Diary.txt", c.diary);
        // With routine backups off, any copy found must come from the dropped-text rule.
        settings.BackupCount = 0;
        // The answer is queued only when a question is expected. Otherwise ScriptedUi flags any
        // question asked.
        ScriptedUi ui(c.lines > 0 ? std::deque<bool>{c.answer} : std::deque<bool>{});
        const CommandResult result = Sumirel::WriteCommand(settings, {"d", "w", "new", "c"}, ui);
        if (c.lines > 0) {
            ASSERT_FALSE(ui.shown.empty());
            EXPECT_EQ(ui.shown[0], "ask:" + Messages::AskDropLines(c.lines));
        }
        const std::vector<std::string> copies = Sumirel::BackupsOf(settings.DiaryFileName);
        // A declined question gives NotRun, an untouched diary and no copy.
        if (!c.answer) {
            EXPECT_EQ(result, CommandResult::NotRun);
            EXPECT_EQ(ReadBytes(settings.DiaryFileName), c.diary);
            EXPECT_TRUE(copies.empty());
            continue;
        }
        EXPECT_EQ(result, CommandResult::Succeeded);
        EXPECT_TRUE(ReadBytes(settings.DiaryFileName).starts_with("<Start>"));
        if (c.lines > 0) {
            ASSERT_EQ(copies.size(), 1u) << "no copy of the dropped text";
            // The one copy is byte-identical to the diary before the Write, including the dropped
            // lines.
            EXPECT_EQ(ReadBytes(copies[0]), c.diary);
        } else {
            EXPECT_TRUE(copies.empty());
        }
    }
}

TEST_F(CommandsTest, TwoRolesOnOneFileChangeNothing) {
    const std::string diary = DiaryOf({"d", "w", "t", "c"});
    dir.Write("Diary.txt", diary);
    // The diary and page share one path. Both commands throw PlatformError before showing
    // anything, changing the diary, making a copy or touching the other file.
    settings.HtmlFileName = settings.DiaryFileName;
    ScriptedUi ui;
    EXPECT_THROW(Sumirel::WriteCommand(settings, {"d2", "w", "t", "c"}, ui),
                 Sumirel::PlatformError);
    EXPECT_THROW(Sumirel::RebuildCommand(settings, ui), Sumirel::PlatformError);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ReadBytes(settings.DiaryFileName), diary);
    EXPECT_TRUE(Sumirel::BackupsOf(settings.DiaryFileName).empty());
    EXPECT_EQ(ReadBytes(settings.OtherFiles[0]), "<!--title_sng--><!--/title_sng-->");
}

TEST_F(CommandsTest, RebuildAfterHandEdit) {
    // The block is written without a trailing CRLF, so Rebuild must read a hand-edited diary that
    // lacks the final line end.
    dir.Write("Diary.txt", Sumirel::FormatEntryBlock({"d", "w", "edited", "x"}));
    ScriptedUi ui;
    EXPECT_EQ(Sumirel::RebuildCommand(settings, ui), CommandResult::Succeeded);
    EXPECT_EQ(ui.shown, std::vector<std::string>{Close(Messages::kRebuilt)});
    EXPECT_EQ(ReadBytes(settings.HtmlFileName), "edited:x<BR>\r\n\r\n\r\n");
    EXPECT_EQ(ReadBytes(settings.OtherFiles[0]), "<!--title_sng-->edited<!--/title_sng-->\r\n");
}

TEST_F(CommandsTest, RebuildFailuresShowNoClosingMessage) {
    // Text before the first block begins with an End tag. Rebuild reports kDiaryDamaged and
    // nothing else, with no closing message.
    dir.Write("Diary.txt", "<End>" + Sumirel::FormatEntryBlock({"d", "w", "t", "x"}));
    ScriptedUi ui;
    EXPECT_EQ(Sumirel::RebuildCommand(settings, ui), CommandResult::Failed);
    EXPECT_EQ(ui.shown, std::vector<std::string>{std::string("error:") + Messages::kDiaryDamaged});

    // A template without blocks builds an empty page without reading the diary's blocks, so
    // the damage is found by the target update instead.
    dir.Write("Template.html", "no blocks");
    ScriptedUi ui2;
    EXPECT_EQ(Sumirel::RebuildCommand(settings, ui2), CommandResult::Failed);
    EXPECT_EQ(ui2.shown, std::vector<std::string>{std::string("error:") + Messages::kDiaryDamaged});
    // The empty result, not "<missing>", shows the page was written empty before the target update
    // failed. The other file keeps its original bytes.
    EXPECT_EQ(ReadBytes(settings.HtmlFileName), "");
    EXPECT_EQ(ReadBytes(settings.OtherFiles[0]), "<!--title_sng--><!--/title_sng-->");

    // A missing template throws FileError out of RebuildCommand instead of being shown as an
    // error.
    settings.TemplateFileName = dir.File("none.html");
    ScriptedUi ui3;
    EXPECT_THROW(Sumirel::RebuildCommand(settings, ui3), Sumirel::FileError);
    EXPECT_TRUE(ui3.shown.empty());
}

}  // namespace
