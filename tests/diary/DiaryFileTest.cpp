/*
 * Checks the diary file routines against exact bytes: WriteEntry puts a new block on top of an
 * existing file, LinesBeforeFirstEntry counts the lines above the first entry, EscapeDiaryTags
 * guards field text, and ParseEntry splits one block back into an SDiary. Write tests each use a
 * file in their own TempDir and read it back with ReadBytes, while parse and count tests work on
 * strings alone. kBlock is both the expected output of writing kEntry and, through the round trip,
 * input for ParseEntry.
 */
#include "diary/DiaryFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace {

using Sumirel::ParseEntry;
using Sumirel::SDiary;
using Sumirel::WriteEntry;
using SumirelTest::ReadBytes;
using SumirelTest::RecordingReporter;
using SumirelTest::TempDir;

// kEntry's Contents has no final line break; kBlock shows the writer adding one before
// "</Contents>" and ending the block with "<End>" and three CR LF pairs.
const SDiary kEntry{"2002/3/4", "晴れ", " Title ", "line1\r\nline2"};
const std::string kBlock =
    "<Start>\r\n<Date>2002/3/4</Date>\r\n<Wheather>晴れ</Wheather>\r\n<Title> Title "
    "</Title>\r\n<Contents>\r\nline1\r\nline2\r\n</Contents>\r\n<End>\r\n\r\n\r\n";
// An entry whose empty contents are stored as one empty line, placed below new blocks to show that
// older entries are kept byte for byte.
const std::string kOld =
    "<Start>\r\n<Date>old</Date>\r\n<Wheather></Wheather>\r\n<Title>t</Title>\r\n"
    "<Contents>\r\n\r\n</Contents>\r\n<End>\r\n\r\n\r\n";

// Each row holds a file's bytes before WriteEntry and the exact bytes expected after kEntry is
// written into it.
struct WriteCase {
    const char* name;
    std::string before;
    std::string after;
};

// Lets gtest print only the case name when a parameter appears in a failure message, not both byte
// strings.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteEntryCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteEntryCases, PutsEntryOnTop) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", GetParam().before);
    RecordingReporter reporter;
    WriteEntry(diary, kEntry, reporter);
    // Comparing the whole file checks at once the new block on top, the normalised rest and that
    // nothing else was added.
    EXPECT_EQ(ReadBytes(diary), GetParam().after);
    EXPECT_TRUE(reporter.engineMessages.empty());
}

// Anything before the first "<Start>" is dropped, a file with no "<Start>" is replaced, lone LF
// and CR become CR LF, a missing final line break is added and a NUL byte is kept; the length 17
// makes the string hold the NUL instead of ending there.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteEntryCases,
    testing::Values(
        WriteCase{"empty_file", "", kBlock},
        WriteCase{"text_before_first_start_dropped", "garbage\r\nmore" + kOld, kBlock + kOld},
        WriteCase{"text_without_start_replaced", "just some\nnotes\n", kBlock},
        WriteCase{"lone_line_ends_become_crlf", "<Start>\n<Date>d</Date>\r<End>\n\n\n",
                  kBlock + "<Start>\r\n<Date>d</Date>\r\n<End>\r\n\r\n\r\n"},
        WriteCase{"missing_final_break_added", "<Start>x<End>", kBlock + "<Start>x<End>\r\n"},
        WriteCase{"nul_byte_kept", std::string("<Start>a\0b<End>\r\n", 17),
                  kBlock + std::string("<Start>a\0b<End>\r\n", 17)}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Only lines holding more than white space count; without any entry every line counts, so "a\nb\n"
// gives 2 and "x" with no line break gives 1, and "a\r\nb" right before "<Start>" also gives 2.
TEST(WriteEntry, LinesBeforeTheFirstEntryAreCounted) {
    const struct {
        const char* name;
        std::string text;
        std::size_t lines;
    } cases[] = {
        {"empty", "", 0},
        {"entries_only", kOld, 0},
        {"blank_lines_only", " \r\n\t\n" + kOld, 0},
        {"two_lines_above", "a\r\nb" + kOld, 2},
        {"no_entry_lone_breaks", "a\nb\n", 2},
        {"no_entry_one_line", "x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReporter reporter;
        EXPECT_EQ(Sumirel::LinesBeforeFirstEntry(c.text, reporter), c.lines);
    }
}

// Fields without a diary tag are stored byte for byte; a tag gets its "<" as "&lt;".
TEST(WriteEntry, DiaryTagsInFieldsAreEscaped) {
    // Matching is case-sensitive and needs the closing ">": "<end>" and "<Start" stay as typed,
    // while "<End>" and "</Contents>" are escaped.
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {
        {"a < b <b>bold</b> <end> <Start", "a < b <b>bold</b> <end> <Start"},
        {"x<End>y</Contents>z", "x&lt;End>y&lt;/Contents>z"},
        {"<Date></Date><Wheather></Wheather><Title></Title><Contents><Start>",
         "&lt;Date>&lt;/Date>&lt;Wheather>&lt;/Wheather>&lt;Title>&lt;/Title>&lt;Contents>"
         "&lt;Start>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Sumirel::EscapeDiaryTags(c.typed), c.stored);
    }
}

TEST(WriteEntry, EmptyFieldsGiveOneEmptyContentsLine) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", "");
    RecordingReporter reporter;
    WriteEntry(diary, SDiary{}, reporter);
    const std::string written = ReadBytes(diary);
    EXPECT_EQ(written,
              "<Start>\r\n<Date></Date>\r\n<Wheather></Wheather>\r\n<Title></Title>\r\n"
              "<Contents>\r\n\r\n</Contents>\r\n<End>\r\n\r\n\r\n");
    // Reading back gives "\r\n": the parser drops only the CR LF right after "<Contents>", so the
    // stored empty line survives as one line break.
    EXPECT_EQ(ParseEntry(written, reporter).Contents, "\r\n");
}

TEST(WriteEntry, MissingFileRaisesAndCreatesNothing) {
    TempDir dir;
    const std::string diary = dir.File("Diary.txt");
    RecordingReporter reporter;
    EXPECT_THROW(WriteEntry(diary, kEntry, reporter), Sumirel::FileError);
    // ReadBytes gives "<missing>" for an absent file, so this shows the failed write created none.
    EXPECT_EQ(ReadBytes(diary), "<missing>");
}

TEST(WriteEntry, UnwritableFileKeepsOldContent) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", kOld);
    // Read-only mode makes the write fail while old content exists, so the test can check that
    // kOld survives; ASSERT stops the test if the mode cannot be set.
    ASSERT_EQ(::chmod(diary.c_str(), 0444), 0);
    RecordingReporter reporter;
    EXPECT_THROW(WriteEntry(diary, kEntry, reporter), Sumirel::FileError);
    EXPECT_EQ(ReadBytes(diary), kOld);
}

TEST(WriteEntry, RoundTripsThroughParseEntry) {
    TempDir dir;
    const std::string diary = dir.Write("Diary.txt", kOld);
    RecordingReporter reporter;
    WriteEntry(diary, kEntry, reporter);
    const SDiary parsed = ParseEntry(ReadBytes(diary), reporter);
    EXPECT_EQ(parsed.Date, kEntry.Date);
    EXPECT_EQ(parsed.Wheather, kEntry.Wheather);
    EXPECT_EQ(parsed.Title, kEntry.Title);
    // Contents comes back with one extra "\r\n", the line break the writer adds before
    // "</Contents>".
    EXPECT_EQ(parsed.Contents, kEntry.Contents + "\r\n");
}

struct ParseCase {
    const char* name;
    std::string block;
    SDiary expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseEntryCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseEntryCases, SplitsFields) {
    RecordingReporter reporter;
    const SDiary got = ParseEntry(GetParam().block, reporter);
    const SDiary& want = GetParam().expected;
    EXPECT_EQ(got.Date, want.Date);
    EXPECT_EQ(got.Wheather, want.Wheather);
    EXPECT_EQ(got.Title, want.Title);
    EXPECT_EQ(got.Contents, want.Contents);
}

// Tags may come in any order, a missing or unclosed field is empty, tags are case-sensitive, a
// closing tag before its opening one finds nothing, contents end at the first closing tag, spaces
// are kept and only one leading CR LF is removed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseEntryCases,
    testing::Values(
        ParseCase{"nominal", kOld, {"old", "", "t", "\r\n"}},
        ParseCase{
            "single_line_contents", "<Contents>\r\nabc\r\n</Contents>", {"", "", "", "abc\r\n"}},
        ParseCase{"only_one_leading_crlf_removed",
                  "<Contents>\r\n\r\nx</Contents>",
                  {"", "", "", "\r\nx"}},
        ParseCase{"any_order", "<Title>T</Title><Date>D</Date>", {"D", "", "T", ""}},
        ParseCase{"missing_wheather", "<Date>D</Date><Title>T</Title>", {"D", "", "T", ""}},
        ParseCase{"other_letter_case", "<date>D</date><TITLE>T</TITLE>", {"", "", "", ""}},
        ParseCase{"closing_before_opening", "</Date>x<Date>D", {"", "", "", ""}},
        ParseCase{"damaged: opening_without_closing", "<Title>runs to the end", {"", "", "", ""}},
        ParseCase{"contents_end_at_first_closing",
                  "<Contents>a</Contents>b</Contents>",
                  {"", "", "", "a"}},
        ParseCase{"spaces_kept", "<Title>  two  </Title>", {"", "", "  two  ", ""}},
        ParseCase{"empty_block", "", {"", "", "", ""}}),
    [](const testing::TestParamInfo<ParseCase>& info) {
        // gtest test names may hold only letters, digits and underscores, so characters such as
        // the colon and space in "damaged: opening_without_closing" become '_'.
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

}  // namespace
