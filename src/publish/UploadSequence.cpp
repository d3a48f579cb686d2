#include "publish/UploadSequence.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileIO.h"
#include "platform/XdgFolders.h"
#include "platform/qt/DialUp.h"
#include "publish/StagingCrew.h"
#include "publish/UploadMessages.h"
#include "transfer/TransferFacts.h"

namespace Sumirel {

std::string RemoteName(const std::string& localPath) {
    // '/' is never the second byte of a Shift-JIS character, so a byte search is safe.
    const std::size_t slash = localPath.rfind('/');
    return slash == std::string::npos ? localPath : localPath.substr(slash + 1);
}

namespace {

// Leaves the remaining steps when the user cancelled.
struct Cancelled {};

std::int64_t LocalSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(NativePath(path), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

// Sets a callback of the client for the run and puts the caller's back afterwards.
template <typename Callback>
class CallbackScope {
public:
    CallbackScope(Callback& slot, Callback value) : slot_(slot), saved_(std::move(slot)) {
        slot_ = std::move(value);
    }
    ~CallbackScope() { slot_ = std::move(saved_); }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    Callback& slot_;
    Callback saved_;
};

std::string CheckLine(const PutResult& result) {
    namespace M = UploadMessages;
    switch (result.Check) {
        case CheckResult::SizeAndHash:
            return M::kCheckedSizeAndHashPrefix + result.HashName + M::kCheckedSizeAndHashSuffix;
        case CheckResult::Size:
            return M::kCheckedSize;
        case CheckResult::NotChecked:
            break;
    }
    return M::kNotChecked;
}

}  // namespace

std::string PlannedRemoteName(const UploadPlan& plan, std::size_t index) {
    if (index < plan.RemoteNames.size() && !plan.RemoteNames[index].empty()) {
        return plan.RemoteNames[index];
    }
    return RemoteName(plan.SendFiles[index]);
}

std::string PlanProblem(const UploadPlan& plan) {
    const std::vector<std::string>& files = plan.SendFiles;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        names.push_back(PlannedRemoteName(plan, i));
        if (!IsInsideRemoteFolder(names.back())) {
            return UploadMessages::Fill(UploadMessages::kBadRemoteName, {files[i], names.back()});
        }
    }
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [at, added] = first.emplace(names[i], i);
        if (!added) {
            return UploadMessages::Fill(UploadMessages::kSameRemoteName,
                                        {files[at->second], files[i], names[i]});
        }
    }
    return {};
}

std::string OutcomeSummary(const TransferOutcome& outcome) {
    namespace M = UploadMessages;
    if (outcome.SiteChanged) {
        return M::kStatusFailedPartly;
    }
    return outcome.Cancelled ? M::kStatusCancelled : M::kStatusFailed;
}

namespace {

// One file of this run as it goes to the server: a file of the plan, or the manifest.
struct Outgoing {
    std::string LocalPath;
    std::string Name;
    int PlanIndex = -1;  // -1 for the manifest, which is not logged file by file
};

// The manifest's bytes in a file of their own beside the local copy, for the client to send;
// removed with this object.
class OutgoingManifest {
public:
    explicit OutgoingManifest(const Manifest& manifest)
        : path_(LocalManifestPath(manifest.Owner) + ".sending-" + std::to_string(::getpid())) {
        EnsurePrivateFolder(StateFolder());
        WriteFileAtomic(path_, SerializeManifest(manifest), 0600, FileModeRule::OwnerOnly);
    }
    ~OutgoingManifest() {
        std::error_code ec;
        std::filesystem::remove(NativePath(path_), ec);
    }
    OutgoingManifest(const OutgoingManifest&) = delete;
    OutgoingManifest& operator=(const OutgoingManifest&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The log lines and progress of the files as they are staged, in their order whatever
// connection sent them. The manifest is sent without lines of its own.
class StagingLog final : public StagingEvents {
public:
    StagingLog(UploadLog& log, const std::vector<Outgoing>& outgoing,
               const std::function<void()>& checkpoint, UploadProgress* progress)
        : log_(log), outgoing_(outgoing), checkpoint_(checkpoint), progress_(progress) {}

    void Begin(std::size_t job) override {
        const Outgoing& file = outgoing_[job];
        if (file.PlanIndex >= 0) {
            log_.Add(UploadMessages::kSendingPrefix + file.LocalPath +
                     UploadMessages::kSendingSuffix);
            if (progress_ != nullptr) {
                progress_->FileIndex = file.PlanIndex;
            }
        }
        checkpoint_();
    }
    void Note(const std::string& line) override { log_.Add(line); }
    void Done(std::size_t job, const PutResult& result) override {
        if (outgoing_[job].PlanIndex >= 0) {
            log_.Add(UploadMessages::kSent);
            log_.Add(CheckLine(result));
        }
    }
    void Sent(std::int64_t bytes) override {
        if (progress_ == nullptr) {
            return;
        }
        const std::int64_t total = progress_->TotalBytes;
        const std::int64_t before = progress_->SentBytes.fetch_add(bytes);
        if (before + bytes >= total && before < total) {
            ++progress_->Completions;
        }
    }
    void Checkpoint() override { checkpoint_(); }

private:
    UploadLog& log_;
    const std::vector<Outgoing>& outgoing_;
    const std::function<void()>& checkpoint_;
    UploadProgress* progress_;
};

// Fills in the hashes PlanChanges needs: those of files whose size the trusted manifest
// records (a file of another size, or not in it, is new or changed whatever its hash).
void WaitForHashesToJudge(PlanInput& input, BackgroundDigests& digests) {
    if (!input.ManifestBytes || !input.ManifestUnreadable.empty() || input.Options.SendAll) {
        return;
    }
    const ParsedManifest parsed = ParseManifest(*input.ManifestBytes, input.Owner);
    if (!parsed.Value) {
        return;
    }
    std::unordered_map<std::string, std::int64_t> sizes;
    for (const ManifestEntry& entry : parsed.Value->Files) {
        sizes.emplace(entry.Name, entry.Size);
    }
    for (std::size_t i = 0; i < input.Files.size(); ++i) {
        const auto found = sizes.find(input.Files[i].RemoteName);
        if (found != sizes.end() && found->second == input.Files[i].Size) {
            input.Files[i].Sha256 = digests.Hash(i);
        }
    }
}

// The files of the plan among the first `placed` of `outgoing`.
int PlacedFiles(const std::vector<Outgoing>& outgoing, std::size_t placed) {
    return static_cast<int>(
        std::count_if(outgoing.begin(), outgoing.begin() + placed,
                      [](const Outgoing& file) { return file.PlanIndex >= 0; }));
}

}  // namespace

TransferOutcome RunTransfer(UploadClient& client, DialUp* dialUp, const UploadPlan& plan,
                            UploadLog& log, const std::function<bool()>& aborted,
                            UploadProgress* progress) {
    namespace M = UploadMessages;
    TransferOutcome outcome;
    const std::function<void()> checkpoint = [&] {
        if (aborted()) {
            throw Cancelled{};
        }
    };
    auto hangUp = [&] {
        if (plan.UseDialUp && plan.HangUpAfter && dialUp != nullptr) {
            try {
                dialUp->DisConnect();
            } catch (const std::exception&) {
                // Nothing more can be done about a line that will not hang up.
            }
        }
    };
    auto failBeforeConnecting = [&](std::string reason) {
        outcome.Reason = std::move(reason);
        log.Add(M::kFailed);
        log.AddReason(outcome.Reason);
        hangUp();
        return outcome;
    };

    log.Clear();
    const std::string clash = PlanProblem(plan);
    if (!clash.empty()) {
        return failBeforeConnecting(clash);
    }
    std::vector<std::string> remoteNames;
    for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
        remoteNames.push_back(PlannedRemoteName(plan, i));
    }
    std::unique_ptr<BackgroundDigests> digests;
    if (plan.ChangedOnly) {
        try {
            digests = std::make_unique<BackgroundDigests>(plan.SendFiles, remoteNames);
        } catch (const FileError& error) {
            return failBeforeConnecting(M::Fill(M::kDigestFailed, {error.what()}));
        }
    }

    // The notes of the connection that only removes temporary files after a failure would
    // stand between the reason and what became of the site.
    bool cleaningUp = false;
    // The passphrases the caller gives for SSH keys, for the extra connections.
    std::map<std::string, std::string> keyPassphrases;
    auto askPassphrase = client.OnKeyPassphrase;
    using PassphraseCallback = decltype(client.OnKeyPassphrase);
    const CallbackScope passphrases(
        client.OnKeyPassphrase,
        askPassphrase ? PassphraseCallback([&keyPassphrases, askPassphrase](
                                               const std::string& keyPath, bool again) {
            std::optional<std::string> given = askPassphrase(keyPath, again);
            if (given) {
                keyPassphrases[keyPath] = *given;
            }
            return given;
        })
                      : PassphraseCallback());
    const CallbackScope notes(client.OnNote, std::function<void(const std::string&)>(
                                                 [&log, &cleaningUp](const std::string& line) {
                                                     if (!cleaningUp) {
                                                         log.Add(line);
                                                     }
                                                 }));

    auto connectAndEnter = [&](bool logged) {
        client.Connect();
        if (logged) {
            checkpoint();
            log.Add(M::kConnected);
            checkpoint();
        }
        if (!plan.RemoteDir.empty()) {
            if (logged) {
                log.Add(plan.RemoteDir + M::kChangingDirSuffix);
                checkpoint();
            }
            client.ChangeDir(plan.RemoteDir);
            if (logged) {
                log.Add(M::kDirChanged);
            }
        }
    };

    std::vector<Outgoing> outgoing;
    std::optional<ChangePlan> changes;
    std::optional<Manifest> manifestAfter;
    std::unique_ptr<OutgoingManifest> manifestFile;
    // Files [0, touched) of `outgoing` may have a temporary file on the server; [0, placed)
    // are live.
    std::size_t touched = 0;
    std::size_t placed = 0;
    try {
        log.Add(M::kConnecting);
        connectAndEnter(true);
        std::set<std::string> existingFolders;
        // The files the listing showed, when there was one, and whether hidden names among them.
        std::optional<std::set<std::string>> listed;
        bool hiddenShown = false;
        if (plan.ChangedOnly) {
            ServerView view = ReadServerView(client, digests->Measured(), *plan.ChangedOnly);
            // Only a file of the size the manifest records needs its hash to be judged; the
            // others are hashed meanwhile, for the new manifest.
            WaitForHashesToJudge(view.Input, *digests);
            existingFolders = std::move(view.ExistingFolders);
            hiddenShown = view.ShowsHiddenNames;
            if (view.Input.Listing) {
                listed.emplace();
                for (const auto& [name, size] : view.Input.Listing->Files) {
                    listed->insert(name);
                }
            }
            changes = PlanChanges(view.Input);
            checkpoint();
            for (const std::string& note : changes->Notes) {
                log.Add(note);
            }
            for (const PlannedFile& file : changes->Files) {
                if (file.Decision != FileDecision::New && file.Decision != FileDecision::Changed &&
                    file.Decision != FileDecision::Forced) {
                    log.Add(DecisionLine(file));
                }
            }
            log.Add(SummaryLine(*changes));
            outcome.FilesUnchanged = static_cast<int>(changes->Files.size()) - changes->SendCount();
        }
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            if (!changes || IsSent(changes->Files[i].Decision)) {
                outgoing.push_back({plan.SendFiles[i], remoteNames[i], static_cast<int>(i)});
            }
        }
        if (changes) {
            // Written as though the stale files were gone already: one the server then keeps
            // is merely left out of the record, never trusted to be there.
            const std::set<std::string> deleting(changes->ToDelete.begin(),
                                                 changes->ToDelete.end());
            if (!outgoing.empty() || !deleting.empty()) {
                // Written once the files are staged and every hash is known.
                outgoing.push_back({std::string(), kManifestName, -1});
            }
        }
        if (progress != nullptr) {
            std::int64_t total = 0;
            for (const Outgoing& file : outgoing) {
                total += file.PlanIndex < 0 ? 0 : LocalSize(file.LocalPath);
            }
            progress->TotalBytes = total;
            progress->SentBytes = 0;
            progress->Completions = 0;
            progress->FileIndex = -1;
            progress->Committing = false;
        }

        // A file in a folder needs that folder, and its temporary file goes beside it.
        std::unordered_set<std::string> folders;
        for (const Outgoing& file : outgoing) {
            for (const std::string& folder : RemoteFoldersOf(file.Name)) {
                if (existingFolders.count(folder) == 0 && folders.insert(folder).second) {
                    client.EnsureFolder(folder);
                }
            }
        }
        // What a cut connection left of these files costs the user quota, and a live file
        // found moved aside must come back before anything else happens. A listing that
        // shows hidden names tells which files left something; one that does not still shows
        // the live file, whose temporary file the new one simply replaces.
        for (const Outgoing& file : outgoing) {
            if (listed && (hiddenShown ? !listed->count(TemporaryName(file.Name)) &&
                                             !listed->count(AsideName(file.Name))
                                       : listed->count(file.Name) > 0)) {
                continue;
            }
            const Leftovers found = client.Tidy(file.Name);
            if (found.PartRemoved) {
                log.Add(M::Fill(M::kLeftoverPartRemoved, {TemporaryName(file.Name)}));
            }
            if (found.OldRestored) {
                log.Add(M::Fill(M::kLeftoverOldRestored, {file.Name}));
            }
            if (found.OldRemoved) {
                log.Add(M::Fill(M::kLeftoverOldRemoved, {AsideName(file.Name)}));
            }
        }
        std::vector<StageJob> jobs;
        for (const Outgoing& file : outgoing) {
            if (file.PlanIndex >= 0) {
                jobs.push_back({file.LocalPath, file.Name});
            }
        }
        CrewOptions crew;
        crew.Connections = plan.Connections;
        crew.MakeClient = plan.MakeClient;
        crew.RemoteDir = plan.RemoteDir;
        crew.FewerConnectionsPrefix = M::kFewerConnectionsPrefix;
        crew.RetryPrefix = M::kRetryingPrefix;
        crew.KeyPassphrases = keyPassphrases;
        StagingLog staging(log, outgoing, checkpoint, progress);
        StageAll(client, jobs, crew, staging, touched);
        if (changes) {
            for (std::size_t i = 0; i < changes->Files.size(); ++i) {
                changes->Files[i].File.Sha256 = digests->Hash(i);
            }
            const std::set<std::string> deleting(changes->ToDelete.begin(),
                                                 changes->ToDelete.end());
            manifestAfter = ManifestAfterPublish(*changes, plan.ChangedOnly->Owner, deleting);
        }
        if (!outgoing.empty() && outgoing.back().PlanIndex < 0) {
            manifestFile = std::make_unique<OutgoingManifest>(*manifestAfter);
            Outgoing& manifest = outgoing.back();
            manifest.LocalPath = manifestFile->Path();
            // Alone, on the first connection, with the same retry as every file.
            const std::vector<Outgoing> last{manifest};
            StagingLog manifestLog(log, last, checkpoint, nullptr);
            std::size_t begun = 0;
            crew.Connections = 1;
            try {
                StageAll(client, {{manifest.LocalPath, manifest.Name}}, crew, manifestLog, begun);
            } catch (...) {
                touched += begun;
                throw;
            }
            touched += begun;
        }
        checkpoint();

        if (!outgoing.empty()) {
            // The rename pass: nothing but renames and size checks, so the site is mixed for
            // as short a time as the server allows. The manifest goes last: until it is in
            // place, the next upload sends again whatever this one changed.
            if (progress != nullptr) {
                progress->Committing = true;
            }
            log.Add(M::kPublishing);
            bool asideNoted = false;
            for (const Outgoing& file : outgoing) {
                const PlaceResult result = client.Place(file.LocalPath, file.Name);
                ++placed;
                if (result.MovedAside && !asideNoted) {
                    asideNoted = true;
                    log.Add(M::Fill(M::kMovedAside, {file.Name}));
                }
                if (!result.Checked) {
                    log.Add(M::Fill(M::kPlacedNotChecked, {file.Name}));
                }
            }
            if (progress != nullptr) {
                progress->Committing = false;
            }
            log.Add(M::kPublished);
            if (manifestFile) {
                log.Add(M::Fill(M::kManifestStored, {kManifestName}));
            }
        } else {
            log.Add(M::kNothingToSend);
        }
        outcome.FilesSent = PlacedFiles(outgoing, placed);
        if (changes) {
            // The new files are live: what the site no longer has may go.
            for (const std::string& name : changes->ToDelete) {
                try {
                    client.Remove(name);
                    log.Add(M::Fill(M::kDeleted, {name}));
                } catch (const UploadError& error) {
                    log.Add(M::Fill(M::kDeleteFailed, {name, error.what()}));
                    if (!client.IsConnected()) {
                        break;
                    }
                }
            }
            try {
                WriteLocalManifest(*manifestAfter);
            } catch (const FileError& error) {
                log.Add(M::Fill(M::kManifestCopyUnwritten, {error.what()}));
            }
        }
        client.Disconnect();
        hangUp();
        if (progress != nullptr && progress->Completions == 0) {
            // Nothing but empty files: the upload is complete all the same.
            ++progress->Completions;
        }
        outcome.Sent = true;
        return outcome;
    } catch (const Cancelled&) {
        outcome.Reason = M::kCancelled;
        outcome.Cancelled = true;
    } catch (const UploadError& error) {
        outcome.Cancelled = aborted() && placed == 0;
        outcome.Reason = outcome.Cancelled ? std::string(M::kCancelled) : error.what();
        if (error.GetKind() == UploadError::Kind::Trust) {
            outcome.TrustRefused = true;
            outcome.Identity = error.Identity();
        }
    } catch (const std::exception& error) {
        outcome.Reason = error.what();
    }
    if (progress != nullptr) {
        progress->Committing = false;
    }
    outcome.FilesSent = PlacedFiles(outgoing, placed);
    outcome.SiteChanged = placed > 0;
    log.Add(M::kFailed);
    log.AddReason(outcome.Reason);

    // The temporary files of the files not in place go, on a new connection when the old one
    // was lost or cut off.
    bool tidied = true;
    cleaningUp = true;
    if (touched > placed) {
        try {
            if (!client.IsConnected()) {
                client.Disconnect();
                connectAndEnter(false);
            }
            for (std::size_t i = placed; i < touched; ++i) {
                client.Tidy(outgoing[i].Name);
            }
        } catch (const std::exception&) {
            tidied = false;
        }
    }
    if (outcome.Cancelled) {
        log.Add(M::kCancelledNote);
    }
    if (placed == 0) {
        log.Add(M::kSiteUnchanged);
    } else {
        std::string names;
        for (std::size_t i = 0; i < placed; ++i) {
            names += (i == 0 ? "" : ", ") + outgoing[i].Name;
        }
        log.Add(M::Fill(M::kSitePartlyChanged, {names}));
    }
    if (touched > placed) {
        log.Add(tidied ? M::kTemporariesRemoved : M::kTemporariesLeft);
    }
    client.Disconnect();
    hangUp();
    return outcome;
}

}  // namespace Sumirel
