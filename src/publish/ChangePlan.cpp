/*
 * Builds the upload plan in one pass. TrustedManifest decides whether the last manifest can be
 * used, Decide classifies each local file against it and the listing, and the manifest entries
 * left over become stale files and, within the option limits, deletions. The listing only adds
 * reasons to send a file or to skip a stale entry; it never cancels a send the manifest calls for.
 * The line functions turn a plan into log text, and ManifestAfterPublish gives the manifest to
 * store once the plan is carried out.
 */
#include "publish/ChangePlan.h"

#include <algorithm>
#include <unordered_map>

#include "publish/PlanMessages.h"

namespace Sumirel {

namespace {

namespace M = PlanMessages;

// The folder part of a remote name, with "" for a top-level name, as RemoteListing names folders:
// "archive/200001.html" gives "archive" and "index.html" gives "".
std::string FolderOf(const std::string& remoteName) {
    const std::size_t slash = remoteName.rfind('/');
    return slash == std::string::npos ? std::string() : remoteName.substr(0, slash);
}

// The manifest to trust, or nothing with the note that says why every file is sent.
std::optional<Manifest> TrustedManifest(const PlanInput& input, std::vector<std::string>& notes) {
    // A failed download is checked before the bytes, so its reason becomes the note even when
    // bytes were also given.
    if (!input.ManifestUnreadable.empty()) {
        notes.push_back(M::kManifestUnreadablePrefix + input.ManifestUnreadable);
        return std::nullopt;
    }
    if (!input.ManifestBytes) {
        notes.push_back(M::kNoManifest);
        return std::nullopt;
    }
    ParsedManifest parsed = ParseManifest(*input.ManifestBytes, input.Owner);
    std::string note;
    switch (parsed.Fault) {
        case ManifestFault::None:
            return std::move(parsed.Value);
        case ManifestFault::Damaged:
            note = M::kManifestDamaged;
            break;
        case ManifestFault::NewerFormat:
            note = M::kManifestNewer;
            break;
        case ManifestFault::Foreign:
            note = M::kManifestForeign;
            break;
        case ManifestFault::Inconsistent:
            note = M::kManifestInconsistent;
            break;
    }
    // A line number is added only when the parser reported one above zero.
    if (parsed.Line > 0) {
        note += M::kLinePrefix + std::to_string(parsed.Line) + M::kLineSuffix;
    }
    notes.push_back(note);
    return std::nullopt;
}

// Whether the listing shows the file absent (false when its folder was not listed).
bool ListedAbsent(const std::optional<RemoteListing>& listing, const std::string& name) {
    // Absence counts only where the file's folder was listed, so a file in an unlisted folder is
    // never reported missing; with no listing this is false.
    return listing && listing->Folders.count(FolderOf(name)) > 0 && listing->Files.count(name) == 0;
}

// Checked in order: no manifest entry gives New, and a size or hash difference gives Changed
// before the server is consulted. Only then can the listing force a resend; a listed file whose
// size the listing left out is taken to match.
FileDecision Decide(const LocalFile& file, const ManifestEntry* known,
                    const std::optional<RemoteListing>& listing) {
    if (known == nullptr) {
        return FileDecision::New;
    }
    if (known->Size != file.Size || known->Sha256 != file.Sha256) {
        return FileDecision::Changed;
    }
    if (ListedAbsent(listing, file.RemoteName)) {
        return FileDecision::MissingOnServer;
    }
    if (listing) {
        const auto found = listing->Files.find(file.RemoteName);
        if (found != listing->Files.end() && found->second && *found->second != known->Size) {
            return FileDecision::SizeDiffersOnServer;
        }
    }
    return FileDecision::Unchanged;
}

}  // namespace

bool IsSent(FileDecision decision) {
    return decision != FileDecision::Unchanged;
}

int ChangePlan::SendCount() const {
    return static_cast<int>(std::count_if(Files.begin(), Files.end(),
                                          [](const PlannedFile& f) { return IsSent(f.Decision); }));
}

ChangePlan PlanChanges(const PlanInput& input) {
    ChangePlan plan;
    const PlanOptions& options = input.Options;
    // Manifest notes come first; kNoListing is noted only when a trusted manifest needed the
    // listing and SendAll is off.
    std::optional<Manifest> manifest = TrustedManifest(input, plan.Notes);
    if (options.SendAll) {
        plan.Notes.push_back(M::kSendAll);
    } else if (manifest && !input.Listing) {
        plan.Notes.push_back(M::kNoListing);
    }
    // Without a manifest, known stays empty, so Decide makes every file New.
    plan.FullUpload = options.SendAll || !manifest;

    std::unordered_map<std::string, const ManifestEntry*> known;
    if (manifest) {
        for (const ManifestEntry& entry : manifest->Files) {
            // The pointers into manifest->Files stay valid because that vector is not changed
            // while the map is used; for a duplicate name emplace keeps the first entry.
            known.emplace(entry.Name, &entry);
        }
    }
    std::set<std::string> localNames;
    for (const LocalFile& file : input.Files) {
        localNames.insert(file.RemoteName);
        const auto found = known.find(file.RemoteName);
        const FileDecision decision =
            options.SendAll
                ? FileDecision::Forced
                : Decide(file, found == known.end() ? nullptr : found->second, input.Listing);
        plan.Files.push_back({file, decision});
    }

    if (!manifest) {
        return plan;  // without a manifest to trust, nothing is known stale
    }
    std::vector<std::string> deletable;
    for (const ManifestEntry& entry : manifest->Files) {
        // A name still published locally is not stale; one the listing shows absent is already
        // gone, so it is neither kept as stale nor deleted.
        if (localNames.count(entry.Name) > 0 || ListedAbsent(input.Listing, entry.Name)) {
            continue;
        }
        plan.Stale.push_back(entry);
        // Only names the callback claims may be deleted; an unset callback claims none, so Stale
        // still lists them but nothing is deleted.
        if (options.IsGenerated && options.IsGenerated(entry.Name)) {
            deletable.push_back(entry.Name);
        }
    }
    if (deletable.empty()) {
        return plan;
    }
    // A negative MaxDeletes counts as 0. With a limit of 10, 12 deletable names delete none and
    // note both counts, while 10 delete all ten.
    const std::int32_t limit = std::max<std::int32_t>(options.MaxDeletes, 0);
    if (!options.DeleteStale) {
        plan.Notes.push_back(M::kStaleKeptPrefix + std::to_string(deletable.size()) +
                             M::kStaleKeptSuffix);
    } else if (deletable.size() > static_cast<std::size_t>(limit)) {
        plan.Notes.push_back(M::kTooManyDeletesPrefix + std::to_string(deletable.size()) +
                             M::kTooManyDeletesMiddle + std::to_string(limit) +
                             M::kTooManyDeletesSuffix);
    } else {
        // Sorted, so the delete order does not depend on the manifest's order.
        std::sort(deletable.begin(), deletable.end());
        plan.ToDelete = std::move(deletable);
    }
    return plan;
}

const char* DecisionWord(FileDecision decision) {
    switch (decision) {
        case FileDecision::New:
            return M::kNew;
        case FileDecision::Changed:
            return M::kChanged;
        case FileDecision::Unchanged:
            return M::kUnchanged;
        case FileDecision::MissingOnServer:
            return M::kMissingOnServer;
        case FileDecision::SizeDiffersOnServer:
            return M::kSizeDiffersOnServer;
        case FileDecision::Forced:
            return M::kForced;
    }
    // Reached only for a value outside the enumerators, since every enumerator returns above.
    return M::kNew;
}

std::string DecisionLine(const PlannedFile& file) {
    return std::string(DecisionWord(file.Decision)) + ": " + file.File.RemoteName;
}

std::string DeleteLine(const std::string& remoteName) {
    return std::string(M::kToDelete) + ": " + remoteName;
}

std::string SummaryLine(const ChangePlan& plan) {
    const int sent = plan.SendCount();
    // The unchanged count is every planned file minus those sent: 8 files with 3 sent give 3 and
    // 5.
    return M::kSummarySend + std::to_string(sent) + M::kSummaryUnchanged +
           std::to_string(static_cast<int>(plan.Files.size()) - sent) + M::kSummaryDelete +
           std::to_string(plan.ToDelete.size()) + M::kSummaryEnd;
}

// Every local file enters with the size and hash read locally, whether it was sent or not. Stale
// entries stay unless named in `deleted`, so a stale file that was not deleted stays known to the
// next plan.
Manifest ManifestAfterPublish(const ChangePlan& plan, const ManifestOwner& owner,
                              const std::set<std::string>& deleted) {
    Manifest manifest;
    manifest.Owner = owner;
    for (const PlannedFile& planned : plan.Files) {
        const LocalFile& file = planned.File;
        manifest.Files.push_back({file.RemoteName, file.Size, file.Sha256});
    }
    for (const ManifestEntry& entry : plan.Stale) {
        if (deleted.count(entry.Name) == 0) {
            manifest.Files.push_back(entry);
        }
    }
    return manifest;
}

}  // namespace Sumirel
