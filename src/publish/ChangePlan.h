#pragma once
// What a changed-only upload sends: the local files compared with the manifest of the last
// publish, and the manifest checked against what the server lists. Never a reason to stop:
// a manifest that cannot be trusted means sending everything. Plain C++; the caller reads
// the files, the manifest and the listing, and carries the plan out.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "publish/Manifest.h"

namespace Sumirel {

// A file about to be published, read once for both size and hash (see DigestFile).
struct LocalFile {
    std::string LocalPath;
    std::string RemoteName;  // relative, '/' between folders; unique in a publish
    std::int64_t Size = 0;
    std::string Sha256;
};

// What the server showed of the remote folder and the folders below it that were listed.
struct RemoteListing {
    // The folders listed, relative ("" for the remote folder itself). A file in a folder not
    // listed is not checked; a folder that does not exist counts as listed and empty.
    std::set<std::string> Folders;
    // Every file found (folders left out), by relative name; its size where the listing gave it.
    std::map<std::string, std::optional<std::int64_t>> Files;
};

struct PlanOptions {
    bool SendAll = false;          // send every file and rewrite the manifest
    bool DeleteStale = false;      // delete generated files the site no longer has
    std::int32_t MaxDeletes = 10;  // more stale files than this: delete none (below 0: as 0)
    // True for a remote name Sumirel generates (a diary or month page, the feed); a stale file
    // it does not claim, such as a target file, is never deleted. Unset: none.
    std::function<bool(const std::string& remoteName)> IsGenerated;
};

struct PlanInput {
    std::vector<LocalFile> Files;  // in sending order
    ManifestOwner Owner;           // the site being published to
    // The manifest as read (from the server, or the local copy when offline); nothing when
    // there is none.
    std::optional<std::string> ManifestBytes;
    // Why the manifest could not be read (a failed download), Shift-JIS; empty otherwise.
    std::string ManifestUnreadable;
    // Nothing when the listing failed (or was not asked for): the manifest alone decides.
    std::optional<RemoteListing> Listing;
    PlanOptions Options;
};

enum class FileDecision {
    New,                  // not in the manifest (or there is no manifest to trust)
    Changed,              // size or hash differs from the manifest
    Unchanged,            // as the manifest says, and the server agrees
    MissingOnServer,      // unchanged, but the listing lacks it: sent again
    SizeDiffersOnServer,  // unchanged, but the server holds another size: sent again
    Forced,               // sent on request (SendAll)
};

bool IsSent(FileDecision decision);

struct PlannedFile {
    LocalFile File;
    FileDecision Decision = FileDecision::New;
};

struct ChangePlan {
    std::vector<PlannedFile> Files;  // every local file, in the order given
    // Remote names to delete after the new files are in place, sorted; empty unless
    // DeleteStale and no more than MaxDeletes.
    std::vector<std::string> ToDelete;
    // Entries of the trusted manifest no local file has any more and the listing did not show
    // missing: still on the server (ToDelete among them).
    std::vector<ManifestEntry> Stale;
    // Why everything is sent, the listing unread, nothing deleted: lines for the log.
    std::vector<std::string> Notes;
    bool FullUpload = false;  // no manifest was trusted, or SendAll

    int SendCount() const;
};

ChangePlan PlanChanges(const PlanInput& input);

// "変更なし" and the like: what becomes of a file, in a word or two.
const char* DecisionWord(FileDecision decision);
// "変更なし: index.html" and the like, for the log and the dry run.
std::string DecisionLine(const PlannedFile& file);
// "削除予定: archive/200001.html"
std::string DeleteLine(const std::string& remoteName);
// "送信 N 個、変更なし M 個、削除予定 K 個"
std::string SummaryLine(const ChangePlan& plan);

// The manifest to store once every file of the plan arrived (and `deleted` were deleted):
// what the server holds, that is every local file with the size and hash it was sent or
// left with, and the stale entries still there.
Manifest ManifestAfterPublish(const ChangePlan& plan, const ManifestOwner& owner,
                              const std::set<std::string>& deleted);

}  // namespace Sumirel
