/*
 * Checks the listing parsers against tables of single lines and against whole listings. Each table
 * pairs a server line with the entry it should yield, or with no entry, and one generic helper
 * runs a parser over a table and compares name, folder flag and size field by field. MLSD lines go
 * to ParseMlsdLine. Unix and DOS lines both go to ParseListLine, so that one parser must tell the
 * two forms apart by itself. ParseList and ParseMlsd are checked over whole replies, including
 * their line ends and the lines they skip.
 */
#include "transfer/ftp/FtpListing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The listing parsers on their own: one table of lines per form, with what real servers send.

namespace {

using namespace Sumirel::Ftp;

// One table row; its name labels each failure, since the loop reports the row and not where it
// sits in the table.
struct Case {
    const char* name;
    std::string line;
    std::optional<RemoteEntry> expected;  // nothing: the line is no entry
};

// Builds the expected entry in RemoteEntry's field order: name, folder flag, size. A file may have
// no size when the line gives none or gives one that is not a number.
RemoteEntry File(std::string name, std::optional<std::int64_t> size) {
    return {std::move(name), false, size};
}
// Folders are expected with no size even when the line shows one, as the 4096 of the Unix folder
// rows shows.
RemoteEntry Folder(std::string name) {
    return {std::move(name), true, std::nullopt};
}

// Presence is asserted first, so a row that yields an entry where none was expected, or the
// reverse, stops the loop before its fields are read through an empty optional.
template <typename Parser>
void Check(const std::vector<Case>& cases, Parser parse) {
    for (const Case& c : cases) {
        const std::optional<RemoteEntry> got = parse(c.line);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->Name, c.expected->Name) << c.name;
            EXPECT_EQ(got->IsFolder, c.expected->IsFolder) << c.name;
            EXPECT_EQ(got->Size, c.expected->Size) << c.name;
        }
    }
}

// Facts end at the first space and the rest is the name unchanged. So the second space of "size=5;
// padded" becomes the name's leading blank, and the semicolon in "my page; v2.html" stays in it. A
// line with no space has no name and yields nothing, and cdir, pdir and dot names are dropped.
TEST(FtpListing, MlsdLines) {
    // A size that is not wholly digits, as 12x, leaves the size empty instead of refusing the
    // line. A symlink type still counts as a file with its size, and name bytes that are not ASCII
    // pass through untouched.
    Check(
        {
            {"file", "type=file;size=1234;modify=20240520123456; index.html",
             File("index.html", 1234)},
            {"fact names in any case", "Type=File;Size=12;UNIX.mode=0644; a.html",
             File("a.html", 12)},
            {"folder", "type=dir;sizd=4096;modify=20240520123456; archive", Folder("archive")},
            {"folder type upper case", "TYPE=DIR; archive", Folder("archive")},
            {"name with spaces and ;", "type=file;size=5; my page; v2.html",
             File("my page; v2.html", 5)},
            {"leading space kept in name", "type=file;size=5;  padded", File(" padded", 5)},
            {"CR LF", "type=file;size=7; a.html\r\n", File("a.html", 7)},
            {"no facts", " plain.html", File("plain.html", std::nullopt)},
            {"no size", "type=file;modify=20240520123456; a.html", File("a.html", std::nullopt)},
            {"size not a number", "type=file;size=12x; a.html", File("a.html", std::nullopt)},
            {"Shift-JIS name", "type=file;size=3; \x93\xfa\x8b\x4c.html",
             File("\x93\xfa\x8b\x4c.html", 3)},
            {"symlink", "type=OS.unix=slink:/srv/x;size=9; link", File("link", 9)},
            {"current folder", "type=cdir;modify=20240520123456; /home/u", std::nullopt},
            {"parent folder", "type=pdir; ..", std::nullopt},
            {"dot names", "type=dir; .", std::nullopt},
            {"no space", "type=file;size=1;", std::nullopt},
            {"empty", "", std::nullopt},
        },
        ParseMlsdLine);
}

// The date is found after owner, group and size, so a name may hold blanks and even a date-like
// tail. In "10 May 20 12:34 May 20 12:34" only the first date ends the header, and the name is the
// rest. Owner and group spelled like months must not be taken for the date either.
TEST(FtpListing, UnixListLines) {
    // Leading blanks after the time stay in the name, but trailing blanks and CR LF go. A symlink
    // keeps only the part before the arrow and loses its size. Device lines, dot names, the total
    // line, a missing name and malformed sizes or modes all give nothing.
    Check(
        {
            {"vsftpd", "-rw-r--r--    1 1000     1000         1234 May 20 12:34 index.html",
             File("index.html", 1234)},
            {"pyftpdlib", "-rw-r--r--   1 user     group        5678 May 20  2023 feed.xml",
             File("feed.xml", 5678)},
            {"ProFTPD", "-rw-r--r--   1 ftp      ftp            12 Jan  3 09:05 a.html",
             File("a.html", 12)},
            {"Pure-FTPd", "-rw-r--r--    1 1000       1000             99 Dec 31  1999 old.html",
             File("old.html", 99)},
            {"no group", "-rw-r--r--   1 owner   42 Feb 29 23:59 g.html", File("g.html", 42)},
            {"access list mark", "-rw-r--r--+  1 u g 7 Jun  1 00:00 acl.html", File("acl.html", 7)},
            {"month in any case", "-rw-r--r-- 1 u g 7 JUN  1 00:00 m.html", File("m.html", 7)},
            {"folder", "drwxr-xr-x    2 1000     1000         4096 May 20 12:34 archive",
             Folder("archive")},
            {"name with spaces", "-rw-r--r-- 1 u g 10 May 20 12:34 my  diary page.html",
             File("my  diary page.html", 10)},
            {"name with a date-like part", "-rw-r--r-- 1 u g 10 May 20 12:34 May 20 12:34",
             File("May 20 12:34", 10)},
            {"leading blank kept", "-rw-r--r-- 1 u g 10 May 20 12:34  lead", File(" lead", 10)},
            {"trailing blanks and CR LF", "-rw-r--r-- 1 u g 10 May 20 12:34 a.html  \r\n",
             File("a.html", 10)},
            {"owner named like a month", "-rw-r--r-- 1 may jun 10 May 20 12:34 a.html",
             File("a.html", 10)},
            {"symlink", "lrwxrwxrwx 1 u g 11 May 20 12:34 latest.html -> 202405.html",
             File("latest.html", std::nullopt)},
            {"Shift-JIS name", "-rw-r--r-- 1 u g 3 May 20 12:34 \x93\xfa\x8b\x4c.html",
             File("\x93\xfa\x8b\x4c.html", 3)},
            {"total line", "total 24", std::nullopt},
            {"dot", "drwxr-xr-x 2 u g 4096 May 20 12:34 .", std::nullopt},
            {"dot dot", "drwxr-xr-x 9 u g 4096 May 20 12:34 ..", std::nullopt},
            {"device", "crw-rw-rw- 1 root root 1, 3 May 20 12:34 null", std::nullopt},
            {"no name", "-rw-r--r-- 1 u g 10 May 20 12:34", std::nullopt},
            {"no size before date", "-rw-r--r-- 1 u g x May 20 12:34 a.html", std::nullopt},
            {"bad mode", "-rw-r--r-x-y 1 u g 10 May 20 12:34 a.html", std::nullopt},
        },
        ParseListLine);
}

// Same parser as the Unix rows, given lines that open with a dashed date. <DIR> stands where the
// size would be and marks a folder. The time may carry AM or PM with or without a blank, or be a
// 24-hour time after a four-digit year.
TEST(FtpListing, DosListLines) {
    // A size with letters, as 8k, refuses the whole line, unlike the MLSD size fact, which only
    // leaves the size empty.
    Check(
        {
            {"IIS file", "05-20-24  12:34PM                 1234 index.html",
             File("index.html", 1234)},
            {"IIS folder", "05-20-24  09:01AM       <DIR>          archive", Folder("archive")},
            {"four-digit year, 24 hours", "05-20-2024  17:34   99 a b.html", File("a b.html", 99)},
            {"time with blank before PM", "05-20-24  12:34 PM  8 c.html", File("c.html", 8)},
            {"trailing blanks", "05-20-24  12:34PM  8 c.html   \r", File("c.html", 8)},
            {"dot dot", "05-20-24  12:34PM  <DIR>  ..", std::nullopt},
            {"no name", "05-20-24  12:34PM  8", std::nullopt},
            {"bad size", "05-20-24  12:34PM  8k c.html", std::nullopt},
        },
        ParseListLine);
}

TEST(FtpListing, WholeListings) {
    // Seven lines with CR LF ends: the total line, both dot folders and the empty line are
    // skipped. That leaves a.html, archive and b.html in listing order, and the last line is
    // parsed although no line break follows it.
    const std::vector<RemoteEntry> list = ParseList(
        "total 8\r\n"
        "drwxr-xr-x 2 u g 4096 May 20 12:34 .\r\n"
        "drwxr-xr-x 2 u g 4096 May 20 12:34 ..\r\n"
        "-rw-r--r-- 1 u g 10 May 20 12:34 a.html\r\n"
        "drwxr-xr-x 2 u g 4096 May 20 12:34 archive\r\n"
        "\r\n"
        "-rw-r--r-- 1 u g 11 May 20 12:34 b.html");  // no final line break
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "a.html");
    EXPECT_TRUE(list[1].IsFolder);
    EXPECT_EQ(list[2].Size, 11);

    // The cdir and pdir lines are dropped, and the final lone LF ends a line just as CR LF does,
    // so two entries remain. Empty input gives an empty list and not a failure.
    const std::vector<RemoteEntry> mlsd = ParseMlsd(
        "type=cdir; /www\r\ntype=pdir; /\r\ntype=file;size=3; a.html\r\ntype=dir; archive\n");
    ASSERT_EQ(mlsd.size(), 2u);
    EXPECT_EQ(mlsd[0].Name, "a.html");
    EXPECT_EQ(mlsd[1].Name, "archive");
    EXPECT_TRUE(ParseMlsd("").empty());
}

}  // namespace
