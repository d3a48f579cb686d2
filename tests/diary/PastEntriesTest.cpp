/*
 * Checks how past diary entries are listed and changed in place. It also checks the command that
 * wraps a change with a question, a backup and a page rebuild. DiaryWith rebuilds a fixed
 * three-entry diary with notes above and between entries, so each expected text is that diary with
 * one block swapped or dropped. ApplyEntryChange must find an entry by anchor, check its expected
 * old block and rewrite only that block. The command tests drive ChangeEntryCommand through a UI
 * stub that records each message and gives every question the same answer.
 */
#include "diary/PastEntries.h"

#include <gtest/gtest.h>

#include "diary/EntryCommands.h"
#include "diary/Messages.h"
#include "platform/Backups.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Sumirel::EntryChange;
using Sumirel::EntryChangeOutcome;
using Sumirel::SDiary;
using SumirelTest::ReadBytes;
using SumirelTest::RecordingReporter;
using SumirelTest::TempDir;
namespace Messages = Sumirel::Messages;

std::string Block(const SDiary& entry) {
    std::string block = Sumirel::FormatEntryBlock(entry);
    // The four trailing characters are cut so that each Piece supplies its own breaks after the
    // block.
    return block.substr(0, block.size() - 4);  // through "<End>"
}

// A diary with notes above its first entry and between two entries, and two entries of one
// day. Each entry is its block, the line breaks after it and whatever text follows them.
struct Piece {
    // The anchor the listing must give. With separators "/", "/", "" the date "2024/5/1" gives
    // "d20240501" for the lower entry of that day, and the one above it gets "d20240501-2".
    std::string anchor;
    SDiary entry;
    std::string breaks;
    // Free text after the breaks, which stays in place even when the entry before it is removed.
    std::string after;
};
const std::string kAbove = "notes above\r\n";
const std::vector<Piece> kDiary = {
    {"d20240502", {"2024/5/2", "晴れ", "newest", "line 1\r\nline 2"}, "\r\n\r\n\r\n", ""},
    {"d20240501-2", {"2024/5/1", "", "middle", "second of the day"}, "\r\n\r\n", "between\r\n"},
    {"d20240501", {"2024/5/1", "雨", "oldest", "first"}, "\r\n\r\n", ""},
};

// The diary with entry `changed` replaced by `block` and the line breaks after it by `breaks`.
std::string DiaryWith(std::size_t changed = 99, const std::string& block = {},
                      const std::string* breaks = nullptr) {
    std::string text = kAbove;
    for (std::size_t i = 0; i < kDiary.size(); ++i) {
        const Piece& p = kDiary[i];
        // The default index 99 matches no entry, so DiaryWith() is the untouched diary. An empty
        // block with empty breaks gives the diary after a removal.
        text += i == changed ? block : Block(p.entry);
        text += i == changed && breaks ? *breaks : p.breaks;
        text += p.after;
    }
    return text;
}

TEST(PastEntries, ListsNewestFirstWithThePagesAnchors) {
    RecordingReporter reporter;
    const auto entries = Sumirel::ListPastEntries(DiaryWith(), {"/", "/", ""}, reporter);
    ASSERT_EQ(entries.size(), kDiary.size());
    for (std::size_t i = 0; i < kDiary.size(); ++i) {
        EXPECT_EQ(entries[i].Anchor, kDiary[i].anchor);
        EXPECT_EQ(entries[i].Entry.Title, kDiary[i].entry.Title);
        // The contents as typed: opening and writing back unchanged gives the same block.
        EXPECT_EQ(entries[i].Entry.Contents, kDiary[i].entry.Contents);
        EXPECT_EQ(entries[i].Block, Block(kDiary[i].entry));
    }
}

// Only the changed entry's bytes change, its anchor stays, notes above and between stay.
TEST(PastEntries, EditAndRemoveTouchOnlyThatBlock) {
    const std::string none;
    for (std::size_t i = 0; i < kDiary.size(); ++i) {
        for (const bool remove : {false, true}) {
            SCOPED_TRACE(kDiary[i].anchor + (remove ? " removed" : " edited"));
            // The title holds "<End>", so the test also checks that an edited entry cannot end its
            // own block early; the listing shows it as "&lt;End>".
            const SDiary edited{kDiary[i].entry.Date, "くもり", "直した <End>", "new\r\ntext"};
            EntryChange change{kDiary[i].anchor, Block(kDiary[i].entry), std::nullopt};
            if (!remove) {
                change.Replacement = edited;
            }
            std::string text = DiaryWith();
            RecordingReporter reporter;
            ASSERT_EQ(Sumirel::ApplyEntryChange(text, {"/", "/", ""}, change, reporter),
                      EntryChangeOutcome::Changed);
            // An edit keeps the entry's original breaks, while a removal drops the block and its
            // breaks but keeps the text that followed them.
            EXPECT_EQ(text, remove ? DiaryWith(i, "", &none) : DiaryWith(i, Block(edited)));
            const auto entries = Sumirel::ListPastEntries(text, {"/", "/", ""}, reporter);
            ASSERT_EQ(entries.size(), kDiary.size() - (remove ? 1 : 0));
            if (!remove) {
                EXPECT_EQ(entries[i].Anchor, kDiary[i].anchor);
                EXPECT_EQ(entries[i].Entry.Title, "直した &lt;End>");
            }
            EXPECT_TRUE(reporter.errors.empty());
        }
    }
}

// An entry keeps its place; a new date gives it that date's anchor, and the entries of its
// old day written after it move up one number.
TEST(PastEntries, NewDateMovesTheAnchor) {
    std::string text = DiaryWith();
    RecordingReporter reporter;
    // No expected block is given, so nothing is checked against the current text. The oldest entry
    // gets 2024/5/3 but stays last. The middle entry, formerly d20240501-2, becomes d20240501.
    const EntryChange change{"d20240501", std::nullopt, SDiary{"2024/5/3", "", "moved", "x"}};
    ASSERT_EQ(Sumirel::ApplyEntryChange(text, {"/", "/", ""}, change, reporter),
              EntryChangeOutcome::Changed);
    const auto entries = Sumirel::ListPastEntries(text, {"/", "/", ""}, reporter);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Anchor, "d20240501");
    EXPECT_EQ(entries[2].Anchor, "d20240503");
}

TEST(PastEntries, UnknownOrChangedEntryIsLeftAlone) {
    // The second case gives the oldest entry's anchor with the middle entry's block, so the block
    // no longer matches and the outcome is Moved. Both cases must leave the text unchanged.
    const struct {
        const char* name;
        EntryChange change;
        EntryChangeOutcome outcome;
    } cases[] = {
        {"no such anchor", {"d20200101", std::nullopt, std::nullopt}, EntryChangeOutcome::NotFound},
        {"block changed since opened",
         {"d20240501", Block(kDiary[1].entry), std::nullopt},
         EntryChangeOutcome::Moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = DiaryWith();
        RecordingReporter reporter;
        EXPECT_EQ(Sumirel::ApplyEntryChange(text, {"/", "/", ""}, c.change, reporter), c.outcome);
        EXPECT_EQ(text, DiaryWith());
    }
}

// Records what the command shows and answers every question with `answer`.
class AnsweringUi : public Sumirel::CommandUi {
public:
    explicit AnsweringUi(bool answer) : answer_(answer) {}
    bool AskYesNo(const std::string& question) override {
        shown.push_back("ask:" + question);
        return answer_;
    }
    void ShowClosingMessage(const std::string& message) override {
        shown.push_back("close:" + message);
    }
    void ShowError(const std::string& message) override { shown.push_back("error:" + message); }
    void ShowEngineMessage(const std::string& message) override { shown.push_back(message); }
    // Everything shown, in order: questions, closing messages and errors are prefixed "ask:",
    // "close:" and "error:", and engine messages are stored bare.
    std::vector<std::string> shown;

private:
    bool answer_;
};

class EntryCommandTest : public testing::Test {
protected:
    // The page is only named, not written, so it exists only if a command builds it.
    void SetUp() override {
        settings.DiaryFileName = dir.Write("Diary.txt", DiaryWith());
        settings.HtmlFileName = dir.File("Diary.html");
        settings.TemplateFileName =
            dir.Write("Template.html", "<!--sumirel-->[<!--title-->]<!--end_sumirel-->");
        settings.Separators = {"/", "/", ""};
    }
    TempDir dir;
    Sumirel::Settings settings;
};

TEST_F(EntryCommandTest, ChangesUnderABackupAndRebuildsThePage) {
    const struct {
        const char* name;
        std::optional<SDiary> replacement;
        bool answer;
        Sumirel::CommandResult result;
        std::vector<std::string> shown;
        std::string page;
    } cases[] = {
        {"edit",
         SDiary{"2024/5/1", "", "fixed", "text"},
         true,
         Sumirel::CommandResult::Succeeded,
         {std::string("close:") + Messages::kWriteDone},
         "[newest]\r\n[fixed]\r\n[oldest]\r\n\r\n"},
        {"remove",
         std::nullopt,
         true,
         Sumirel::CommandResult::Succeeded,
         {std::string("ask:") + Messages::kAskDelete, std::string("close:") + Messages::kDeleted},
         "[newest]\r\n[oldest]\r\n\r\n"},
        {"remove declined",
         std::nullopt,
         false,
         Sumirel::CommandResult::NotRun,
         {std::string("ask:") + Messages::kAskDelete},
         "<missing>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling SetUp again rewrites the diary. Backups and the page left by the previous case
        // are deleted so that counts and contents start empty.
        SetUp();
        for (const std::string& copy : Sumirel::BackupsOf(settings.DiaryFileName)) {
            std::filesystem::remove(copy);
        }
        std::filesystem::remove(settings.HtmlFileName);
        AnsweringUi ui(c.answer);
        const EntryChange change{"d20240501-2", Block(kDiary[1].entry), c.replacement};
        // Only a removal asks first; an edit goes straight to writing and closes with kWriteDone.
        EXPECT_EQ(Sumirel::ChangeEntryCommand(settings, change, ui), c.result);
        EXPECT_EQ(ui.shown, c.shown);
        EXPECT_EQ(ReadBytes(settings.HtmlFileName), c.page);
        const auto copies = Sumirel::BackupsOf(settings.DiaryFileName);
        // A declined command leaves the diary as it was and makes no backup. A command that runs
        // makes exactly one backup, holding the diary as it was before the change.
        if (c.result == Sumirel::CommandResult::NotRun) {
            EXPECT_EQ(ReadBytes(settings.DiaryFileName), DiaryWith());
            EXPECT_TRUE(copies.empty());
        } else {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(ReadBytes(copies[0]), DiaryWith());
        }
    }
}

TEST_F(EntryCommandTest, UnknownAnchorChangesNothing) {
    AnsweringUi ui(true);
    const EntryChange change{"d19990101", std::nullopt, SDiary{"1999/1/1", "", "t", "c"}};
    EXPECT_EQ(Sumirel::ChangeEntryCommand(settings, change, ui), Sumirel::CommandResult::NotRun);
    // The error text is kEntryNotFound followed directly by the anchor, and the diary is left
    // without any backup.
    EXPECT_EQ(ui.shown, std::vector<std::string>{std::string("error:") + Messages::kEntryNotFound +
                                                 "d19990101"});
    EXPECT_EQ(ReadBytes(settings.DiaryFileName), DiaryWith());
    EXPECT_TRUE(Sumirel::BackupsOf(settings.DiaryFileName).empty());
}

}  // namespace
