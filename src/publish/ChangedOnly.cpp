/*
 * Measures local files and hashes them on a worker thread, and gathers the inputs the change plan
 * needs from either the server or the local manifest copy. BackgroundDigests stats every file in
 * its constructor. A thread then hashes the files in order and posts each result or exception into
 * the shared State under a mutex. Hash blocks on the condition variable until that file's slot is
 * filled. ReadServerView fetches the remote manifest, then lists folders parent-first to learn
 * which exist, turning failures on a live connection into plan inputs instead of exceptions.
 */
#include "publish/ChangedOnly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/Sha256.h"
#include "publish/UploadMessages.h"
#include "transfer/TransferFacts.h"

namespace Sumirel {

// Shared by the worker and callers of Hash; hashes and errors are sized to measured_, and both
// slots stay empty until the worker reaches that file, after which exactly one of them is set.
struct BackgroundDigests::State {
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<std::optional<std::string>> hashes;  // guarded by mutex
    std::vector<std::exception_ptr> errors;          // guarded by mutex
    // Set by the destructor; the worker checks it only after finishing a file, so a file being
    // hashed is completed and its result dropped before the thread returns.
    bool stop = false;                               // guarded by mutex
    std::thread worker;
};

namespace {

// The size of a file that can be read; throws FileError otherwise.
std::int64_t ReadableSize(const std::string& path) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, so such a path reaches the
    // regular-file check instead of hanging.
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    // errno is taken from open, else from fstat, before close can overwrite it; 0 means both calls
    // succeeded.
    const int error = fd < 0 ? errno : (::fstat(fd, &info) != 0 ? errno : 0);
    if (fd >= 0) {
        ::close(fd);
    }
    // Opened but not a regular file: a directory reports EISDIR, anything else such as a FIFO or
    // device reports EINVAL.
    if (error == 0 && !S_ISREG(info.st_mode)) {
        throw FileError(FileError::Operation::Read, path,
                        std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    }
    if (error != 0) {
        throw FileError(FileError::Operation::Read, path, std::strerror(error));
    }
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

BackgroundDigests::BackgroundDigests(const std::vector<std::string>& localPaths,
                                     const std::vector<std::string>& remoteNames)
    : state_(std::make_unique<State>()) {
    for (std::size_t i = 0; i < localPaths.size(); ++i) {
        // Every file is measured before the thread starts, so an unreadable one throws from the
        // constructor; remoteNames.at throws std::out_of_range when remoteNames is shorter than
        // localPaths.
        measured_.push_back({localPaths[i], remoteNames.at(i), ReadableSize(localPaths[i]), {}});
    }
    state_->hashes.resize(measured_.size());
    state_->errors.resize(measured_.size());
    // The lambda captures this, which stays valid because the destructor joins the thread before
    // measured_ and state_ are destroyed.
    state_->worker = std::thread([this] {
        for (std::size_t i = 0; i < measured_.size(); ++i) {
            std::optional<std::string> hash;
            std::exception_ptr error;
            try {
                FileDigest digest = DigestFile(measured_[i].LocalPath);
                // A file that grew or shrank since the constructor measured it fails here, so a
                // hash never pairs with a size other than the one in measured_.
                if (digest.Size != measured_[i].Size) {
                    throw FileError(FileError::Operation::Read, measured_[i].LocalPath,
                                    UploadMessages::kChangedWhileSending);
                }
                hash = std::move(digest.Sha256);
            } catch (...) {
                error = std::current_exception();
            }
            // notify_all because callers of Hash may be waiting on different indexes.
            const std::lock_guard lock(state_->mutex);
            if (state_->stop) {
                return;
            }
            state_->hashes[i] = std::move(hash);
            state_->errors[i] = error;
            state_->ready.notify_all();
        }
    });
}

BackgroundDigests::~BackgroundDigests() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->worker.join();
}

// Files are hashed in order, so asking for a late index also waits for every earlier file.
std::string BackgroundDigests::Hash(std::size_t index) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->hashes[index] || state_->errors[index]; });
    if (state_->errors[index]) {
        std::rethrow_exception(state_->errors[index]);
    }
    return *state_->hashes[index];
}

ServerView ReadServerView(UploadClient& client, std::vector<LocalFile> files,
                          const ChangedOnlySetup& setup) {
    ServerView view;
    PlanInput& input = view.Input;
    input.Owner = setup.Owner;
    input.Options = setup.Options;
    try {
        // A fetch failure on a live connection becomes ManifestUnreadable; a lost connection
        // rethrows.
        input.ManifestBytes = client.Fetch(kManifestName, kManifestLimit);
    } catch (const UploadError& error) {
        if (!client.IsConnected()) {
            throw;
        }
        input.ManifestUnreadable = error.what();
    }

    // The root is listed even when no file goes into a subfolder.
    std::set<std::string> folders{""};
    for (const LocalFile& file : files) {
        for (const std::string& folder : RemoteFoldersOf(file.RemoteName)) {
            folders.insert(folder);
        }
    }
    // A folder exists when its parent's listing shows it; a folder's own listing cannot
    // tell, since some servers list a missing folder as empty. Parents sort before their
    // folders, so each is known before its turn.
    view.ExistingFolders.insert("");
    RemoteListing listing;
    try {
        for (const std::string& folder : folders) {
            // Every folder is recorded in listing.Folders before the existence check, including
            // those later skipped as missing.
            listing.Folders.insert(folder);
            // Example: if the listing of "a" shows no folder "b", then "a/b" is skipped without a
            // listing and never joins ExistingFolders.
            if (view.ExistingFolders.count(folder) == 0) {
                continue;
            }
            const std::optional<std::vector<RemoteEntry>> entries = client.ListFolder(folder);
            if (!entries) {
                continue;
            }
            const std::string prefix = folder.empty() ? std::string() : folder + "/";
            for (const RemoteEntry& entry : *entries) {
                if (entry.IsFolder) {
                    view.ExistingFolders.insert(prefix + entry.Name);
                } else {
                    listing.Files[prefix + entry.Name] = entry.Size;
                }
            }
        }
        // Only root entries have no prefix, so this asks whether the root listing shows the
        // manifest file and the fetch returned it.
        view.ShowsHiddenNames =
            input.ManifestBytes.has_value() && listing.Files.count(kManifestName) > 0;
        input.Listing = std::move(listing);
    } catch (const UploadError&) {
        // A listing failure on a live connection leaves input.Listing unset and keeps only the
        // root in ExistingFolders; ShowsHiddenNames stays false.
        if (!client.IsConnected()) {
            throw;
        }
        view.ExistingFolders = {""};
    }
    input.Files = std::move(files);
    return view;
}

// No listing is set; a missing local copy leaves ManifestBytes empty, and an unreadable one sets
// ManifestUnreadable.
PlanInput ReadLocalView(std::vector<LocalFile> files, const ChangedOnlySetup& setup) {
    PlanInput input;
    input.Owner = setup.Owner;
    input.Options = setup.Options;
    input.Files = std::move(files);
    try {
        input.ManifestBytes = ReadLocalManifest(setup.Owner);
    } catch (const FileError& error) {
        input.ManifestUnreadable = error.what();
    }
    return input;
}

}  // namespace Sumirel
