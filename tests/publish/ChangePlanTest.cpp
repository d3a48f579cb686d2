/*
 * Checks the planner that compares the site's local files with the manifest of the last publish
 * and, when given, a listing of the server. PlanChanges turns a PlanInput into one decision per
 * local file, a list of stale server files to delete and notes on why. ManifestAfterPublish then
 * builds the next manifest from that plan. Every test starts from the same fixture built by
 * Input(): four local files, a six-entry manifest and a full listing. Each case then changes one
 * thing in it.
 */
#include "publish/ChangePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Sha256.h"
#include "publish/PlanMessages.h"
#include "support/MessageCheck.h"
#include "support/TempDir.h"

namespace {

using namespace Sumirel;
using SumirelTest::Sjis;

// The owner recorded in the manifest; a manifest whose owner differs, such as another Host or
// Folder, is treated as foreign.
const ManifestOwner kOwner{"SFTP", "example.jp", 22, "taro", "www"};

LocalFile Local(const std::string& name, const std::string& content) {
    // The local path is "/site/" plus the name, which the test of decisions checks stays attached
    // to the right file.
    return {"/site/" + name, name, static_cast<std::int64_t>(content.size()), Sha256Hex(content)};
}

ManifestEntry Sent(const std::string& name, const std::string& content) {
    return {name, static_cast<std::int64_t>(content.size()), Sha256Hex(content)};
}

// The last publish: three pages and two month pages the site no longer has.
std::string LastManifest() {
    return SerializeManifest(
        {kOwner,
         {Sent("index.html", "home"), Sent("Diary.html", "diary v1"),
          Sent("archive/202405.html", "may"), Sent("archive/199901.html", "old"),
          Sent("archive/199902.html", "old"), Sent("links.html", "links")}});
}

// Everything on the server as the manifest says, folders "" and "archive" listed.
RemoteListing FullListing() {
    // Folders lists the folders whose contents the listing covers; a file in an unlisted folder
    // cannot be judged missing from the listing alone.
    RemoteListing listing;
    listing.Folders = {"", "archive"};
    for (const char* name : {"index.html", "Diary.html", "archive/202405.html",
                             "archive/199901.html", "archive/199902.html", "links.html"}) {
        // A null size means the listing gives no size, so only presence counts for that file.
        listing.Files[name] = std::nullopt;
    }
    // These sizes match the manifest ("home" is 4 bytes, "diary v1" is 8), so neither file differs
    // on the server; the local "diary v2" is also 8 bytes, so only its hash can show the change.
    listing.Files["index.html"] = 4;
    listing.Files["Diary.html"] = 8;
    return listing;
}

// Claims every file under archive/ as generated, which makes only the two 1999 pages deletable;
// links.html is stale but not generated.
bool MonthPage(const std::string& name) {
    return name.rfind("archive/", 0) == 0;
}

PlanInput Input() {
    PlanInput input;
    input.Owner = kOwner;
    // Against the manifest, index.html and 202405 are unchanged, Diary.html has new content,
    // 202406 is new, and links.html and the two 1999 pages exist only on the server.
    input.Files = {Local("index.html", "home"), Local("Diary.html", "diary v2"),
                   Local("archive/202405.html", "may"), Local("archive/202406.html", "june")};
    input.ManifestBytes = LastManifest();
    input.Listing = FullListing();
    input.Options.IsGenerated = MonthPage;
    return input;
}

// Flattens the plan to decisions in plan order, which the expectations list as index, Diary,
// 202405, 202406.
std::vector<FileDecision> Decisions(const ChangePlan& plan) {
    std::vector<FileDecision> decisions;
    for (const PlannedFile& file : plan.Files) {
        decisions.push_back(file.Decision);
    }
    return decisions;
}

using D = FileDecision;

// Each case applies one change to a fresh Input() and compares all four decisions.
TEST(ChangePlan, DecidesEachFileFromManifestAndListing) {
    struct Case {
        const char* name;
        void (*change)(PlanInput&);
        std::vector<D> expected;  // index, Diary, 202405, 202406
    };
    const std::vector<Case> cases = {
        {"as published", [](PlanInput&) {}, {D::Unchanged, D::Changed, D::Unchanged, D::New}},
        {"edit that keeps the size",
         [](PlanInput& in) { in.Files[0] = Local("index.html", "HOME"); },
         {D::Changed, D::Changed, D::Unchanged, D::New}},
        {"deleted on the server by hand",
         [](PlanInput& in) { in.Listing->Files.erase("archive/202405.html"); },
         {D::Unchanged, D::Changed, D::MissingOnServer, D::New}},
        {"folder gone on the server",
         [](PlanInput& in) {
             // Removes every archive file from the listing but keeps "archive" in Folders, so the
             // listing claims the folder is empty and 202405 counts as missing.
             std::erase_if(in.Listing->Files, [](const auto& f) { return MonthPage(f.first); });
         },
         {D::Unchanged, D::Changed, D::MissingOnServer, D::New}},
        {"another size on the server",
         [](PlanInput& in) { in.Listing->Files["index.html"] = 5; },
         {D::SizeDiffersOnServer, D::Changed, D::Unchanged, D::New}},
        {"folder not listed: the manifest decides",
         [](PlanInput& in) {
             // With the folder no longer listed, its files are unknown rather than missing, so
             // 202405 stays Unchanged on the manifest's word.
             in.Listing->Folders.erase("archive");
             in.Listing->Files.erase("archive/202405.html");
         },
         {D::Unchanged, D::Changed, D::Unchanged, D::New}},
        {"no listing",
         [](PlanInput& in) { in.Listing.reset(); },
         {D::Unchanged, D::Changed, D::Unchanged, D::New}},
        {"send all",
         [](PlanInput& in) { in.Options.SendAll = true; },
         {D::Forced, D::Forced, D::Forced, D::Forced}},
        {"no manifest",
         [](PlanInput& in) { in.ManifestBytes.reset(); },
         {D::New, D::New, D::New, D::New}},
        {"manifest unreadable",
         [](PlanInput& in) { in.ManifestUnreadable = "550"; },
         {D::New, D::New, D::New, D::New}},
        {"damaged manifest",
         [](PlanInput& in) { in.ManifestBytes->resize(100); },
         {D::New, D::New, D::New, D::New}},
        {"manifest of another folder",
         [](PlanInput& in) { in.Owner.Folder = "www/diary"; },
         {D::New, D::New, D::New, D::New}},
    };
    for (const Case& c : cases) {
        PlanInput input = Input();
        c.change(input);
        const ChangePlan plan = PlanChanges(input);
        EXPECT_EQ(Decisions(plan), c.expected) << c.name;
        // Diary.html stays second in every case, including the ones that send everything.
        EXPECT_EQ(plan.Files[1].File.LocalPath, "/site/Diary.html") << c.name;
    }
}

// Every way of losing the manifest, or asking to send all, must set FullUpload and put its reason
// first among the notes.
TEST(ChangePlan, SaysWhyEverythingIsSent) {
    struct Case {
        const char* name;
        void (*change)(PlanInput&);
        std::string note;
    };
    const std::vector<Case> cases = {
        {"no manifest", [](PlanInput& in) { in.ManifestBytes.reset(); }, PlanMessages::kNoManifest},
        {"unreadable", [](PlanInput& in) { in.ManifestUnreadable = "550 denied"; },
         PlanMessages::kManifestUnreadablePrefix + std::string("550 denied")},
        {"damaged", [](PlanInput& in) { *in.ManifestBytes = "junk\n"; },
         PlanMessages::kManifestDamaged + Sjis(u8" (1 行目)")},
        {"newer", [](PlanInput& in) { (*in.ManifestBytes)[17] = '9'; },
         PlanMessages::kManifestNewer + Sjis(u8" (1 行目)")},
        {"disagrees with itself", [](PlanInput& in) { (*in.ManifestBytes)[100] ^= 1; },
         PlanMessages::kManifestInconsistent + Sjis(u8" (13 行目)")},
        {"another server", [](PlanInput& in) { in.Owner.Host = "example.com"; },
         PlanMessages::kManifestForeign},
        {"send all", [](PlanInput& in) { in.Options.SendAll = true; }, PlanMessages::kSendAll},
    };
    for (const Case& c : cases) {
        PlanInput input = Input();
        // DeleteStale is on so the check below proves an untrusted manifest deletes nothing even
        // when deletion is allowed.
        input.Options.DeleteStale = true;
        c.change(input);
        const ChangePlan plan = PlanChanges(input);
        EXPECT_TRUE(plan.FullUpload) << c.name;
        ASSERT_FALSE(plan.Notes.empty()) << c.name;
        EXPECT_EQ(plan.Notes.front(), c.note) << c.name;
        // With SendAll the manifest is still valid, so stale files may still be planned for
        // deletion and are not checked.
        if (!input.Options.SendAll) {
            EXPECT_TRUE(plan.ToDelete.empty()) << c.name;  // nothing stale without a manifest
        }
    }
    // A missing listing alone keeps the manifest in charge: no full upload, only a note first.
    PlanInput unlisted = Input();
    unlisted.Listing.reset();
    const ChangePlan trusted = PlanChanges(unlisted);
    EXPECT_FALSE(trusted.FullUpload);
    ASSERT_FALSE(trusted.Notes.empty());
    EXPECT_EQ(trusted.Notes.front(), PlanMessages::kNoListing);
}

// Stale files are links.html and the two 1999 pages; only the two generated ones may be listed for
// deletion.
TEST(ChangePlan, DeletesOnlyGeneratedStaleFilesWithinTheLimit) {
    struct Case {
        const char* name;
        bool deleteStale;
        std::int32_t maxDeletes;
        void (*change)(PlanInput&);
        std::vector<std::string> toDelete;
        std::string note;  // empty: none
    };
    // Both generated stale files, in the order the plan is expected to give them.
    const std::vector<std::string> both = {"archive/199901.html", "archive/199902.html"};
    const auto same = [](PlanInput&) {};
    const std::vector<Case> cases = {
        {"off by default",
         false,
         10,
         same,
         {},
         Sjis(
             u8"もう作られないファイルが 2 個サーバーに残っています (DeleteStale=1 で削除します)")},
        {"within the limit", true, 2, same, both, ""},
        {"over the limit",
         true,
         1,
         same,
         {},
         Sjis(u8"サーバーから削除する古いファイルが 2 個あり、上限 (MaxDeletes) の 1 "
              u8"個を超えるため、"
              u8"何も削除しません")},
        {"negative limit",
         true,
         -1,
         same,
         {},
         Sjis(u8"サーバーから削除する古いファイルが 2 個あり、上限 (MaxDeletes) の 0 "
              u8"個を超えるため、"
              u8"何も削除しません")},
        {"already gone from the server",
         true,
         1,
         [](PlanInput& in) { in.Listing->Files.erase("archive/199902.html"); },
         {"archive/199901.html"},
         ""},
        {"nothing claimed as generated",
         true,
         10,
         [](PlanInput& in) { in.Options.IsGenerated = nullptr; },
         {},
         ""},
    };
    for (const Case& c : cases) {
        PlanInput input = Input();
        input.Options.DeleteStale = c.deleteStale;
        // A limit below the count refuses all deletions rather than deleting some; the negative
        // case shows a limit of -1 reported as 0.
        input.Options.MaxDeletes = c.maxDeletes;
        c.change(input);
        const ChangePlan plan = PlanChanges(input);
        // When no deletion is refused, the plan carries no notes at all, since this fixture has a
        // valid manifest and a listing.
        EXPECT_EQ(plan.ToDelete, c.toDelete) << c.name;
        // links.html is stale but a target file: never deleted, never a reason to refuse.
        EXPECT_TRUE(std::none_of(plan.ToDelete.begin(), plan.ToDelete.end(),
                                 [](const std::string& n) { return n == "links.html"; }));
        if (c.note.empty()) {
            EXPECT_TRUE(plan.Notes.empty()) << c.name;
        } else {
            EXPECT_EQ(plan.Notes, std::vector<std::string>{c.note}) << c.name;
        }
    }
}

// ToDelete is the planned deletions; the third argument of ManifestAfterPublish is the deletions
// that actually succeeded.
TEST(ChangePlan, ManifestAfterPublishDescribesTheServer) {
    PlanInput input = Input();
    input.Options.DeleteStale = true;
    // 199902 is absent from the listing, so it is neither deleted nor kept in the next manifest.
    input.Listing->Files.erase("archive/199902.html");  // removed by hand: forgotten
    const ChangePlan plan = PlanChanges(input);
    ASSERT_EQ(plan.ToDelete, std::vector<std::string>{"archive/199901.html"});
    // Round-trips the new manifest through serializing and parsing to check what the next upload
    // will read.
    const Manifest next = ManifestAfterPublish(plan, kOwner, {"archive/199901.html"});
    const ParsedManifest reread = ParseManifest(SerializeManifest(next), kOwner);
    ASSERT_EQ(reread.Fault, ManifestFault::None);
    std::vector<std::string> names;
    for (const ManifestEntry& entry : reread.Value->Files) {
        names.push_back(entry.Name);
    }
    // Sent and unchanged files with what was sent, and the target file still on the server.
    EXPECT_EQ(names, (std::vector<std::string>{"Diary.html", "archive/202405.html",
                                               "archive/202406.html", "index.html", "links.html"}));
    // Names come back in byte order, so Diary.html (capital D) is first and carries the hash of
    // the content just sent.
    EXPECT_EQ(reread.Value->Files[0].Sha256, Sha256Hex("diary v2"));

    // A deletion that did not happen stays in the manifest, to be tried again.
    EXPECT_EQ(ManifestAfterPublish(plan, kOwner, {}).Files.size(), 6u);

    // The next upload after that publish sends nothing.
    PlanInput again = Input();
    // With the freshly written manifest and no listing, every local file matches and nothing is
    // sent.
    again.ManifestBytes = SerializeManifest(next);
    again.Listing.reset();
    EXPECT_EQ(PlanChanges(again).SendCount(), 0);
}

// Checks the log texts for a decision, a planned deletion and the summary.
TEST(ChangePlan, LogLines) {
    const PlannedFile unchanged{Local("index.html", "x"), D::Unchanged};
    EXPECT_EQ(DecisionLine(unchanged), Sjis(u8"変更なし: index.html"));
    EXPECT_EQ(DecisionLine({Local("a/b.html", "x"), D::MissingOnServer}),
              Sjis(u8"サーバーにないため再送: a/b.html"));
    EXPECT_EQ(DeleteLine("archive/199901.html"), Sjis(u8"削除予定: archive/199901.html"));

    PlanInput input = Input();
    input.Options.DeleteStale = true;
    // The summary counts two sent (Diary changed, 202406 new), two unchanged and two to delete.
    EXPECT_EQ(SummaryLine(PlanChanges(input)), Sjis(u8"送信 2 個、変更なし 2 個、削除予定 2 個"));
}

TEST(PlanMessages, EveryTextReadsBackUnchanged) {
    // Expects every plan message to survive the conversion check, so the list of failures is
    // empty.
    EXPECT_EQ(SumirelTest::MessagesNotConverted(PlanMessages::All()), std::vector<std::string>{});
}

}  // namespace
