#include "publish/UploadSequence.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/FileIO.h"
#include "platform/qt/DialUp.h"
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

TransferOutcome RunTransfer(UploadClient& client, DialUp* dialUp, const UploadPlan& plan,
                            UploadLog& log, const std::function<bool()>& aborted,
                            UploadProgress* progress) {
    namespace M = UploadMessages;
    TransferOutcome outcome;
    auto checkpoint = [&] {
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

    log.Clear();
    const std::string clash = PlanProblem(plan);
    if (!clash.empty()) {
        outcome.Reason = clash;
        log.Add(M::kFailed);
        log.AddReason(outcome.Reason);
        hangUp();
        return outcome;
    }

    std::int64_t doneBytes = 0;
    if (progress != nullptr) {
        std::int64_t total = 0;
        for (const std::string& path : plan.SendFiles) {
            total += LocalSize(path);
        }
        progress->TotalBytes = total;
        progress->SentBytes = 0;
        progress->FileIndex = -1;
        progress->Committing = false;
    }
    auto reportSent = [&](std::int64_t sent) {
        if (progress == nullptr) {
            return;
        }
        const std::int64_t before = progress->SentBytes.load();
        const std::int64_t now = doneBytes + sent;
        progress->SentBytes = now;
        if (now >= progress->TotalBytes && before < progress->TotalBytes) {
            ++progress->Completions;
        }
    };
    // The notes of the connection that only removes temporary files after a failure would
    // stand between the reason and what became of the site.
    bool cleaningUp = false;
    const CallbackScope notes(client.OnNote, std::function<void(const std::string&)>(
                                                 [&log, &cleaningUp](const std::string& line) {
                                                     if (!cleaningUp) {
                                                         log.Add(line);
                                                     }
                                                 }));
    const CallbackScope sent(client.OnProgress, std::function<void(std::int64_t)>(reportSent));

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

    // Files [0, touched) may have a temporary file on the server; [0, placed) are live.
    std::size_t touched = 0;
    std::size_t placed = 0;
    try {
        log.Add(M::kConnecting);
        connectAndEnter(true);
        // A file in a folder needs that folder, and its temporary file goes beside it.
        std::unordered_set<std::string> folders;
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            for (const std::string& folder : RemoteFoldersOf(PlannedRemoteName(plan, i))) {
                if (folders.insert(folder).second) {
                    client.EnsureFolder(folder);
                }
            }
        }
        // What a cut connection left of these files costs the user quota, and a live file
        // found moved aside must come back before anything else happens.
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            const std::string name = PlannedRemoteName(plan, i);
            const Leftovers found = client.Tidy(name);
            if (found.PartRemoved) {
                log.Add(M::Fill(M::kLeftoverPartRemoved, {TemporaryName(name)}));
            }
            if (found.OldRestored) {
                log.Add(M::Fill(M::kLeftoverOldRestored, {name}));
            }
            if (found.OldRemoved) {
                log.Add(M::Fill(M::kLeftoverOldRemoved, {AsideName(name)}));
            }
        }
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            const std::string& path = plan.SendFiles[i];
            log.Add(M::kSendingPrefix + path + M::kSendingSuffix);
            checkpoint();
            if (progress != nullptr) {
                progress->FileIndex = static_cast<int>(i);
            }
            touched = i + 1;
            PutResult result;
            try {
                result = client.Stage(path, PlannedRemoteName(plan, i));
            } catch (const UploadError& error) {
                checkpoint();  // a cancel cut the transfer off: no retry
                if (error.GetKind() != UploadError::Kind::Transient) {
                    throw;
                }
                // A lost connection or a passing refusal: once more, on a new connection.
                log.Add(M::kRetryingPrefix + std::string(error.what()));
                client.Disconnect();
                checkpoint();
                reportSent(0);
                connectAndEnter(false);
                result = client.Stage(path, PlannedRemoteName(plan, i));
            }
            doneBytes += LocalSize(path);
            reportSent(0);
            log.Add(M::kSent);
            log.Add(CheckLine(result));
        }
        checkpoint();

        // The rename pass: nothing but renames and size checks, so the site is mixed for
        // as short a time as the server allows.
        if (progress != nullptr) {
            progress->Committing = true;
        }
        log.Add(M::kPublishing);
        bool asideNoted = false;
        for (std::size_t i = 0; i < plan.SendFiles.size(); ++i) {
            const std::string name = PlannedRemoteName(plan, i);
            const PlaceResult result = client.Place(plan.SendFiles[i], name);
            ++placed;
            if (result.MovedAside && !asideNoted) {
                asideNoted = true;
                log.Add(M::Fill(M::kMovedAside, {name}));
            }
            if (!result.Checked) {
                log.Add(M::Fill(M::kPlacedNotChecked, {name}));
            }
        }
        if (progress != nullptr) {
            progress->Committing = false;
        }
        outcome.FilesSent = static_cast<int>(placed);
        log.Add(M::kPublished);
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
    outcome.FilesSent = static_cast<int>(placed);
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
                client.Tidy(PlannedRemoteName(plan, i));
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
            names += (i == 0 ? "" : ", ") + PlannedRemoteName(plan, i);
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
