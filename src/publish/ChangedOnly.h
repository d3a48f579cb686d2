#pragma once
// The connection-side half of a changed-only upload: the local files read for their size and
// hash, and the server's manifest and listing read for the plan (see ChangePlan.h), or the
// local copy of the manifest when nothing may connect.

#include <set>
#include <string>
#include <vector>

#include "publish/ChangePlan.h"
#include "publish/Manifest.h"
#include "transfer/UploadClient.h"

namespace Sumirel {

// What a changed-only upload needs besides the files: whose manifest to read and how to plan.
struct ChangedOnlySetup {
    ManifestOwner Owner;
    PlanOptions Options;
};

// The manifest is never larger than this; a larger file by its name is not ours.
inline constexpr std::size_t kManifestLimit = 64u << 20;

// The size and SHA-256 of each file, by remote name. Throws FileError for a file that cannot
// be read.
std::vector<LocalFile> DigestFiles(const std::vector<std::string>& localPaths,
                                   const std::vector<std::string>& remoteNames);

struct ServerView {
    PlanInput Input;
    // The folders the listing found on the server ("" among them): they need not be made.
    std::set<std::string> ExistingFolders;
    // The listing shows names that begin with a dot (the manifest, which exists, is among
    // them), so leftovers of an interrupted upload would show too.
    bool ShowsHiddenNames = false;
};

// Reads the manifest on the server and lists the remote folder and the folders the files go
// to, from the client's current folder. A failure to read either goes into the plan's input
// as a reason to send everything or to trust the manifest alone; only a lost connection
// throws UploadError.
ServerView ReadServerView(UploadClient& client, std::vector<LocalFile> files,
                          const ChangedOnlySetup& setup);

// The same from the local copy of the manifest, connecting to nothing: no listing.
PlanInput ReadLocalView(std::vector<LocalFile> files, const ChangedOnlySetup& setup);

}  // namespace Sumirel
