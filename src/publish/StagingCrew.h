#pragma once
// Sending an upload's files under their temporary names over several connections at once:
// the caller's connection takes files from the same list as a few more, each of those on a
// thread of its own with a client of its own, so that many small files are not sent one
// round trip after another. Whatever connection sends a file, the caller hears of the files
// in their order, on its own thread, as though one connection had sent them all.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "transfer/UploadClient.h"

namespace Sumirel {

struct StageJob {
    std::string LocalPath;
    std::string Name;  // the final name on the server; the client stages it beside
};

// What the caller's thread hears, always in the order of the jobs.
class StagingEvents {
public:
    virtual ~StagingEvents() = default;
    // The job is next in order (its line "sending" belongs here).
    virtual void Begin(std::size_t job) = 0;
    // The connection that sent it noted this (a retry, a fallback), before it finished.
    virtual void Note(const std::string& line) = 0;
    // The job arrived and was checked.
    virtual void Done(std::size_t job, const PutResult& result) = 0;
    // Bytes sent, across all connections, since the last call; may come from any thread.
    virtual void Sent(std::int64_t bytes) = 0;
    // Tested often on the caller's thread; true ends the staging with Cancelled thrown by
    // the caller's own checkpoint (see Checkpoint).
    virtual void Checkpoint() = 0;
};

struct CrewOptions {
    int Connections = 1;  // in all, the caller's one included
    // Makes an unconnected client of the caller's protocol, on the thread that will use it.
    std::function<std::unique_ptr<UploadClient>()> MakeClient;
    std::string RemoteDir;  // where the caller's connection changed to
    // The line that tells why fewer connections than asked are used (the reason follows).
    std::string FewerConnectionsPrefix;
    std::string RetryPrefix;  // the line of a retry on a new connection (the reason follows)
    // Passphrases the first connection was given for SSH keys, by key file: the extra
    // connections open the same key with them instead of asking again.
    std::map<std::string, std::string> KeyPassphrases;
};

// Stages every job. `primary` is connected and in the remote folder; it sends its share and
// keeps its callbacks (the caller's OnNote and OnProgress are set aside for the run and put
// back). Extra connections copy its options once it is connected, so a server identity the
// user accepted for it is trusted for them too; one that cannot connect (a server that allows
// one connection per user) leaves its share to the others, with a note. A file that fails
// with a Transient error is sent once more on a new connection. Throws the first failure
// (UploadError, or whatever Checkpoint throws) after every connection has stopped; the jobs
// begun by then are reported through `begun`.
void StageAll(UploadClient& primary, const std::vector<StageJob>& jobs, const CrewOptions& options,
              StagingEvents& events, std::size_t& begun);

}  // namespace Sumirel
