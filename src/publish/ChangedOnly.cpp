#include "publish/ChangedOnly.h"

#include <utility>

#include "platform/Errors.h"
#include "platform/Sha256.h"
#include "transfer/TransferFacts.h"

namespace Sumirel {

std::vector<LocalFile> DigestFiles(const std::vector<std::string>& localPaths,
                                   const std::vector<std::string>& remoteNames) {
    std::vector<LocalFile> files;
    files.reserve(localPaths.size());
    for (std::size_t i = 0; i < localPaths.size(); ++i) {
        FileDigest digest = DigestFile(localPaths[i]);
        files.push_back({localPaths[i], remoteNames.at(i), digest.Size, std::move(digest.Sha256)});
    }
    return files;
}

ServerView ReadServerView(UploadClient& client, std::vector<LocalFile> files,
                          const ChangedOnlySetup& setup) {
    ServerView view;
    PlanInput& input = view.Input;
    input.Owner = setup.Owner;
    input.Options = setup.Options;
    try {
        input.ManifestBytes = client.Fetch(kManifestName, kManifestLimit);
    } catch (const UploadError& error) {
        if (!client.IsConnected()) {
            throw;
        }
        input.ManifestUnreadable = error.what();
    }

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
            listing.Folders.insert(folder);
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
        view.ShowsHiddenNames =
            input.ManifestBytes.has_value() && listing.Files.count(kManifestName) > 0;
        input.Listing = std::move(listing);
    } catch (const UploadError&) {
        if (!client.IsConnected()) {
            throw;
        }
        view.ExistingFolders = {""};
    }
    input.Files = std::move(files);
    return view;
}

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
