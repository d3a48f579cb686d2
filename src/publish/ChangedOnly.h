#pragma once
// The connection-side half of a changed-only upload: the local files read for their size and
// hash, and the server's manifest and listing read for the plan (see ChangePlan.h), or the
// local copy of the manifest when nothing may connect.

#include <memory>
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

// The site's files measured at once and hashed on a thread of their own, in order, so that
// hashing large pictures overlaps with connecting and sending instead of coming before them.
class BackgroundDigests {
public:
    // Throws FileError for a file that is not a readable regular file.
    BackgroundDigests(const std::vector<std::string>& localPaths,
                      const std::vector<std::string>& remoteNames);
    ~BackgroundDigests();
    BackgroundDigests(const BackgroundDigests&) = delete;
    BackgroundDigests& operator=(const BackgroundDigests&) = delete;

    // Every file with its size as found at the start; no hash yet.
    const std::vector<LocalFile>& Measured() const { return measured_; }
    // The SHA-256 of file `index`, once it is hashed. Throws FileError when the file could
    // not be read, or no longer has the size found at the start.
    std::string Hash(std::size_t index);

private:
    struct State;
    std::vector<LocalFile> measured_;
    std::unique_ptr<State> state_;
};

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
