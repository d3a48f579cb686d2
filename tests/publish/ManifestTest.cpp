/*
 * Checks the manifest format end to end. SerializeManifest writes an owner header, sorted file
 * lines and a sealing end line. ParseManifest reads the text back against an expected owner and
 * reports a ManifestFault, with the line where reading stopped. The local-copy functions keep one
 * file per owner under XDG_STATE_HOME. Damaged variants are made from one good serialization by
 * string edits, and some are then resealed so that only the edit, not a broken seal, can cause the
 * fault.
 */
#include "publish/Manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Sha256.h"
#include "support/TempDir.h"

namespace {

using namespace Sumirel;
using SumirelTest::TempDir;

// The owner every case is matched against unless a test changes one of its fields.
const ManifestOwner kOwner{"FTP", "www.example.jp", 21, "taro", "public_html"};

// Four files given out of order: a folder path, a name with spaces, a semicolon and a percent
// sign, an empty file of size 0, and a name of raw non-ASCII bytes. Serialization must sort them
// and keep every name byte for byte.
Manifest Sample() {
    return {kOwner,
            {{"index.html", 120, Sha256Hex("index")},
             {"archive/202405.html", 3000, Sha256Hex("may")},
             {"my page; v2 100%.html", 0, Sha256Hex("")},
             {"\x93\xfa\x8b\x4c.html", 7, Sha256Hex("sjis")}}};
}

// The text with its end line written afresh, as a careless hand edit would leave it sound.
std::string Resealed(std::string text) {
    // Drops everything from the last "end " onward and seals what is left with its SHA-256. For
    // example, a\nend x\n becomes a\n, then end, then Sha256Hex of a\n and a newline. An edit made
    // earlier in the text then no longer breaks the seal.
    const std::size_t end = text.rfind("end ");
    text.resize(end);
    return text + "end " + Sha256Hex(text) + "\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces the first occurrence only. The from string must be present, because a failed find
    // gives npos and replace then throws std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(Manifest, RoundTripSortedWithOddNames) {
    const std::string text = SerializeManifest(Sample());
    // The header is exactly six lines up to the first file line.
    EXPECT_EQ(text.substr(0, text.find("file ")),
              "sumirel-manifest 1\nprotocol FTP\nhost www.example.jp\nport 21\nuser taro\n"
              "folder public_html\n");
    // The percent sign is escaped as %25, while the spaces and the semicolon are written as they
    // are.
    EXPECT_NE(text.find(" my page; v2 100%25.html\n"), std::string::npos);
    // The file lines are sorted, so archive/202405.html comes before index.html.
    EXPECT_LT(text.find("archive/202405.html"), text.find("index.html"));

    // The owner is compared without regard to the case of host and protocol.
    ManifestOwner asked = kOwner;
    asked.Host = "WWW.Example.JP";
    asked.Protocol = "ftp";
    // Protocol and host differ from the written ones only in case, and the parse must still accept
    // the owner.
    const ParsedManifest parsed = ParseManifest(text, asked);
    ASSERT_EQ(parsed.Fault, ManifestFault::None);
    ASSERT_EQ(parsed.Value->Files.size(), 4u);
    EXPECT_EQ(parsed.Value->Files[0].Name, "archive/202405.html");
    EXPECT_EQ(parsed.Value->Files[0].Size, 3000);
    EXPECT_EQ(parsed.Value->Files[0].Sha256, Sha256Hex("may"));
    EXPECT_EQ(parsed.Value->Files[1].Name, "index.html");
    EXPECT_EQ(parsed.Value->Files[2].Name, "my page; v2 100%.html");
    // The test expects byte order, in which the name made of high bytes sorts after every ASCII
    // name.
    EXPECT_EQ(parsed.Value->Files[3].Name, "\x93\xfa\x8b\x4c.html");
    // A parsed manifest must write back to exactly the same text.
    EXPECT_EQ(SerializeManifest(*parsed.Value), text);

    // An empty folder (the login folder) and no files at all.
    const Manifest empty{{"SFTP", "h", 22, "u", ""}, {}};
    // An empty folder must still be written in a form that reads back as empty.
    const ParsedManifest none = ParseManifest(SerializeManifest(empty), empty.Owner);
    ASSERT_EQ(none.Fault, ManifestFault::None);
    EXPECT_EQ(none.Value->Owner.Folder, "");
    EXPECT_TRUE(none.Value->Files.empty());
}

TEST(Manifest, FaultsOfDamagedForeignAndInconsistentManifests) {
    const std::string good = SerializeManifest(Sample());
    const std::string hash = Sha256Hex("index");
    struct Case {
        const char* name;
        std::string text;
        ManifestOwner owner;
        ManifestFault fault;
        int line;
    };
    ManifestOwner otherFolder = kOwner;
    otherFolder.Folder = "public_html/diary";
    ManifestOwner otherUser = kOwner;
    otherUser.User = "hanako";
    ManifestOwner otherPort = kOwner;
    otherPort.Port = 2121;
    const std::vector<Case> cases = {
        {"empty", "", kOwner, ManifestFault::Damaged, 1},
        {"a web page", "<html>\n", kOwner, ManifestFault::Damaged, 1},
        {"truncated", good.substr(0, good.size() / 2), kOwner, ManifestFault::Damaged, 0},
        {"end line cut", good.substr(0, good.size() - 1), kOwner, ManifestFault::Damaged, 0},
        {"text after the end", good + "x", kOwner, ManifestFault::Damaged, 0},
        {"newer format", Replaced(good, "manifest 1", "manifest 2"), kOwner,
         ManifestFault::NewerFormat, 1},
        {"one byte changed", Replaced(good, "120 ", "121 "), kOwner, ManifestFault::Inconsistent,
         11},
        {"name twice", Resealed(Replaced(good, "archive/202405.html", "index.html")), kOwner,
         ManifestFault::Inconsistent, 0},
        {"bad hash", Resealed(Replaced(good, hash, hash.substr(1) + "G")), kOwner,
         ManifestFault::Inconsistent, 0},
        {"upper-case hash", Resealed(Replaced(good, hash, std::string(64, 'A'))), kOwner,
         ManifestFault::Inconsistent, 0},
        {"negative size", Resealed(Replaced(good, "120 ", "-120 ")), kOwner,
         ManifestFault::Inconsistent, 0},
        {"name leaving the folder", Resealed(Replaced(good, "archive/", "../")), kOwner,
         ManifestFault::Inconsistent, 0},
        {"absolute name", Resealed(Replaced(good, "archive/", "/etc/")), kOwner,
         ManifestFault::Inconsistent, 0},
        {"no port", Resealed(Replaced(good, "port 21\n", "")), kOwner, ManifestFault::Damaged, 4},
        {"unknown line", Resealed(Replaced(good, "file 0 ", "fil 0 ")), kOwner,
         ManifestFault::Damaged, 0},
        {"other folder", good, otherFolder, ManifestFault::Foreign, 0},
        {"other user", good, otherUser, ManifestFault::Foreign, 0},
        {"other port", good, otherPort, ManifestFault::Foreign, 0},
    };
    for (const Case& c : cases) {
        const ParsedManifest parsed = ParseManifest(c.text, c.owner);
        EXPECT_EQ(parsed.Fault, c.fault) << c.name;
        // Every fault leaves no value, so a caller never gets half a manifest.
        EXPECT_FALSE(parsed.Value.has_value()) << c.name;
        if (c.line > 0) {
            EXPECT_EQ(parsed.Line, c.line) << c.name;
        }
    }
}

TEST(Manifest, RefusesToWriteWhatItCouldNotReadBack) {
    // Each name is refused both by the writer and by IsManifestName, so nothing is written that
    // the reader would then refuse.
    for (const std::string name : {"", "/abs", "a//b", "a/../b", "./a", "dir/", "a\nb"}) {
        Manifest bad{kOwner, {{name, 1, Sha256Hex("x")}}};
        EXPECT_THROW(SerializeManifest(bad), std::invalid_argument) << name;
        EXPECT_FALSE(IsManifestName(name)) << name;
    }
    // Duplicate names and a hash that is not 64 hex digits are refused at write time as well.
    Manifest twice{kOwner, {{"a", 1, Sha256Hex("x")}, {"a", 2, Sha256Hex("y")}}};
    EXPECT_THROW(SerializeManifest(twice), std::invalid_argument);
    Manifest badHash{kOwner, {{"a", 1, "abc"}}};
    EXPECT_THROW(SerializeManifest(badHash), std::invalid_argument);
}

TEST(Manifest, LocalCopyPerSiteOwnerOnly) {
    TempDir dir;
    ::setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    ManifestOwner otherFolder = kOwner;
    otherFolder.Folder = "other";
    ManifestOwner sameButCase = kOwner;
    sameButCase.Host = "WWW.EXAMPLE.JP";
    // There is one local file per owner: another folder gets another path, while a host differing
    // only in case gets the same one.
    EXPECT_NE(LocalManifestPath(kOwner), LocalManifestPath(otherFolder));
    EXPECT_EQ(LocalManifestPath(kOwner), LocalManifestPath(sameButCase));
    // The path must start with the state folder's sumirel/manifest- prefix.
    EXPECT_EQ(LocalManifestPath(kOwner).rfind(dir.File("sumirel/manifest-"), 0), 0u);

    // Nothing has been stored yet for this owner.
    EXPECT_FALSE(ReadLocalManifest(kOwner).has_value());
    WriteLocalManifest(Sample());
    const std::optional<std::string> stored = ReadLocalManifest(kOwner);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, SerializeManifest(Sample()));
    // The copy stored for kOwner must not be found under another folder.
    EXPECT_FALSE(ReadLocalManifest(otherFolder).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(LocalManifestPath(kOwner).c_str(), &info), 0);
    // Only the owner may read or write the local copy.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
