#pragma once
// The transfer step of an upload, a staged publish: connect, change to the remote folder,
// remove what an interrupted upload left of these files, send every file under its temporary
// name and check it, and only when all have arrived rename them into place in one quick pass
// (in sending order: target pages, the diary page, the feed). A failure or a cancel before
// that pass leaves every live file as it was and removes the temporary files. Every step is
// logged. The upload window and the command line both run it, over any UploadClient.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publish/ChangedOnly.h"
#include "transfer/UploadClient.h"

namespace Sumirel {

class DialUp;

struct UploadPlan {
    std::string RemoteDir;  // empty: stay in the login folder
    // Local paths, in sending order, which is also the order of the rename pass: a file that
    // names others (the feed, a list of the site's files) goes after them.
    std::vector<std::string> SendFiles;
    bool UseDialUp = false;
    bool HangUpAfter = false;
    // The name each file of SendFiles gets on the server, relative to RemoteDir and perhaps
    // in a folder under it ("archive/202405.html"); a missing or empty entry: the file's own
    // name (RemoteName).
    std::vector<std::string> RemoteNames;
    // Send only what changed since the last publish to this site, as its manifest on the
    // server says, and keep the manifest up to date. Unset: send every file, as uploads
    // without a manifest always did.
    std::optional<ChangedOnlySetup> ChangedOnly;
    // Connections to send the files over side by side (the rename pass uses the first only),
    // and how to make a client for each one past the first. Without MakeClient: one.
    int Connections = 1;
    std::function<std::unique_ptr<UploadClient>()> MakeClient;
};

class UploadLog {
public:
    virtual ~UploadLog() = default;
    virtual void Clear() = 0;
    // Adds one line and lets pending events run (so it is painted and Cancel is handled).
    virtual void Add(const std::string& line) = 0;
    // The reason of a failure, right after 失敗; a log of its own lines by default.
    virtual void AddReason(const std::string& line) { Add(line); }
};

// Counters the transfer keeps up to date while it runs, for a display that reads them on a
// timer of its own (the transfer never paints). Plain stores: the client's progress calls
// come often, and a display may read from anywhere.
struct UploadProgress {
    std::atomic<std::int64_t> TotalBytes{0};  // of every file to send, as found at the start
    std::atomic<std::int64_t> SentBytes{0};   // files done plus the current file's part
    std::atomic<int> FileIndex{-1};           // index in SendFiles of the file on its way
    // How often SentBytes reached TotalBytes; one after an upload that sent everything.
    std::atomic<int> Completions{0};
    // The rename pass is under way: it is short and is not broken off, so a cancel now
    // leaves the client alone.
    std::atomic<bool> Committing{false};
};

struct TransferOutcome {
    bool Sent = false;       // every file was sent and is in place
    int FilesSent = 0;       // files in place under their final names
    int FilesUnchanged = 0;  // left alone: the server holds them as they are
    bool Cancelled = false;
    // Some live file on the server was replaced before the upload failed.
    bool SiteChanged = false;
    std::string Reason;  // why it failed (Shift-JIS); empty after success
    // The server's identity was refused (untrusted or changed): Identity is what it showed.
    bool TrustRefused = false;
    ServerIdentity Identity;
};

// The name a local file gets on the server: the part after its last folder separator.
std::string RemoteName(const std::string& localPath);

// The name the plan's file `index` gets on the server.
std::string PlannedRemoteName(const UploadPlan& plan, std::size_t index);

// Why the plan cannot be sent as it is, before anything connects: a remote name that would
// leave the remote folder, or two files that would get the same name on the server. The
// message names the files; empty when the plan is sound.
std::string PlanProblem(const UploadPlan& plan);

// The main window's status line after an upload (Shift-JIS), without the time.
std::string OutcomeSummary(const TransferOutcome& outcome);

// Runs the transfer step. A changed-only plan reads the local files' hashes before it
// connects, the server's manifest and listing once in the remote folder, and sends only what
// changed, the manifest staged after the files and renamed into place last; stale files are
// deleted after that, and the local copy of the manifest is written only once all is done.
// `aborted` is tested at every checkpoint; a caller that wants the transfer under way cut off calls
// the client's Disconnect as well (not during the rename pass: see UploadProgress::Committing). The
// folders of remote names are made on the server where they are missing. The client's notes are
// logged as lines of their own, each file's check after its 転送完了, the reason of a failure after
// 失敗, then what became of the site. A file whose sending fails with a Transient error is sent
// once more on a new connection. A plan with a problem (PlanProblem) stops the upload before it
// connects. `progress`, when given, is kept up to date.
TransferOutcome RunTransfer(UploadClient& client, DialUp* dialUp, const UploadPlan& plan,
                            UploadLog& log, const std::function<bool()>& aborted,
                            UploadProgress* progress = nullptr);

}  // namespace Sumirel
