#include "publish/StagingCrew.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

namespace Sumirel {

namespace {

struct JobState {
    bool Taken = false;
    bool Finished = false;
    PutResult Result;
    std::vector<std::string> Notes;
    std::exception_ptr Error;
};

// An extra connection's client and an object of its thread, for ending its work from the
// caller's thread.
struct Member {
    QObject* Context = nullptr;
    UploadClient* Client = nullptr;
};

// How often the caller's thread looks at the clock and Cancel while it waits for the others.
constexpr int kWaitSliceMs = 100;

class Crew {
public:
    Crew(UploadClient& primary, const std::vector<StageJob>& jobs, const CrewOptions& options,
         StagingEvents& events)
        : primary_(primary),
          jobs_(jobs),
          options_(options),
          events_(events),
          states_(jobs.size()) {}

    void Run(std::size_t& begun) {
        const ConnectionOptions copied = primary_.Options;
        const int extra =
            std::clamp(options_.Connections - 1, 0, static_cast<int>(jobs_.size()) - 1);
        members_.resize(static_cast<std::size_t>(std::max(extra, 0)));
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < extra && options_.MakeClient; ++i) {
            threads.emplace_back(QThread::create([this, copied, i] { Work(copied, i); }));
            threads.back()->start();
        }
        std::exception_ptr failure;
        try {
            Lead();
        } catch (...) {
            failure = std::current_exception();
        }
        // Whatever the others still do (a login the server keeps waiting) is of no use now.
        StopOthers();
        for (const auto& thread : threads) {
            thread->wait();
        }
        begun = Taken();
        // A connection that failed after the last file was reported still has its say.
        std::vector<std::string> late;
        {
            const std::lock_guard lock(mutex_);
            late.swap(crewNotes_);
        }
        for (const std::string& note : late) {
            events_.Note(note);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (firstError_) {
            std::rethrow_exception(firstError_);
        }
    }

private:
    // The caller's thread: sends files of its own between reporting the others' in order.
    void Lead() {
        while (true) {
            Report();
            if (firstError_ || reported_ == jobs_.size()) {
                return;
            }
            events_.Checkpoint();
            const std::optional<std::size_t> job = stop_ ? std::nullopt : Take();
            if (job) {
                Report();
                Send(primary_, *job);
            } else {
                Wait();
            }
        }
    }

    std::optional<std::size_t> Take() {
        const std::size_t job = next_.fetch_add(1);
        if (job >= jobs_.size()) {
            return std::nullopt;
        }
        const std::lock_guard lock(mutex_);
        states_[job].Taken = true;
        return job;
    }

    std::size_t Taken() {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(states_.begin(), states_.end(),
                                                      [](const JobState& s) { return s.Taken; }));
    }

    // Tells the caller of every job it may hear of now, in order.
    void Report() {
        while (reported_ < jobs_.size()) {
            JobState state;
            std::vector<std::string> crewNotes;
            {
                const std::lock_guard lock(mutex_);
                crewNotes.swap(crewNotes_);
                state = states_[reported_];
            }
            for (const std::string& note : crewNotes) {
                events_.Note(note);
            }
            if (!state.Taken) {
                return;
            }
            if (beginReported_ != reported_ + 1) {
                events_.Begin(reported_);
                beginReported_ = reported_ + 1;
            }
            if (!state.Finished) {
                return;
            }
            for (const std::string& note : state.Notes) {
                events_.Note(note);
            }
            if (state.Error) {
                firstError_ = state.Error;
                stop_ = true;
                return;
            }
            events_.Done(reported_, state.Result);
            ++reported_;
        }
    }

    // Until another connection finishes something, or a moment passes.
    void Wait() {
        QEventLoop loop;
        {
            const std::lock_guard lock(mutex_);
            if (wake_) {
                wake_ = false;
                return;
            }
            waiting_ = &loop;
        }
        QTimer::singleShot(kWaitSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
        const std::lock_guard lock(mutex_);
        waiting_ = nullptr;
        wake_ = false;
    }

    // From any thread.
    void Wake() {
        const std::lock_guard lock(mutex_);
        wake_ = true;
        if (waiting_ != nullptr) {
            QMetaObject::invokeMethod(waiting_, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }

    void Reconnect(UploadClient& client) {
        client.Disconnect();
        client.Connect();
        if (!options_.RemoteDir.empty()) {
            client.ChangeDir(options_.RemoteDir);
        }
    }

    // Sends one job over `client`, on the client's thread, and records how it went.
    void Send(UploadClient& client, std::size_t job) {
        std::vector<std::string> notes;
        std::int64_t current = 0;
        auto savedNote = std::move(client.OnNote);
        auto savedProgress = std::move(client.OnProgress);
        client.OnNote = [&notes](const std::string& line) { notes.push_back(line); };
        client.OnProgress = [this, &current](std::int64_t sent) {
            events_.Sent(sent - current);
            current = sent;
        };
        PutResult result;
        std::exception_ptr error;
        const bool lead = &client == &primary_;
        try {
            try {
                result = client.Stage(jobs_[job].LocalPath, jobs_[job].Name);
            } catch (const UploadError& failure) {
                if (lead) {
                    events_.Checkpoint();  // a cancel cut the transfer off: no retry
                }
                if (failure.GetKind() != UploadError::Kind::Transient || stop_) {
                    throw;
                }
                // A lost connection or a passing refusal: once more, on a new connection.
                notes.push_back(options_.RetryPrefix + failure.what());
                events_.Sent(-current);
                current = 0;
                Reconnect(client);
                result = client.Stage(jobs_[job].LocalPath, jobs_[job].Name);
            }
        } catch (...) {
            error = std::current_exception();
            stop_ = true;
        }
        client.OnNote = std::move(savedNote);
        client.OnProgress = std::move(savedProgress);
        {
            const std::lock_guard lock(mutex_);
            JobState& state = states_[job];
            state.Finished = true;
            state.Result = result;
            state.Notes = std::move(notes);
            state.Error = error;
        }
        Wake();
    }

    // An extra connection's thread: connect, then send jobs until none are left.
    void Work(const ConnectionOptions& copied, int index) {
        std::unique_ptr<UploadClient> client = options_.MakeClient();
        client->Options = copied;
        if (!options_.KeyPassphrases.empty()) {
            client->OnKeyPassphrase = [this](const std::string& keyPath,
                                             bool again) -> std::optional<std::string> {
                const auto found = options_.KeyPassphrases.find(keyPath);
                if (again || found == options_.KeyPassphrases.end()) {
                    return std::nullopt;
                }
                return found->second;
            };
        }
        QObject context;
        {
            const std::lock_guard lock(mutex_);
            members_[static_cast<std::size_t>(index)] = {&context, client.get()};
        }
        bool connected = false;
        if (!stop_) {
            try {
                client->Connect();
                if (!options_.RemoteDir.empty()) {
                    client->ChangeDir(options_.RemoteDir);
                }
                connected = true;
            } catch (const std::exception& error) {
                const std::lock_guard lock(mutex_);
                // A connection cut off because the staging ended is no refusal.
                if (!fewerNoted_ && !stop_) {
                    fewerNoted_ = true;
                    crewNotes_.push_back(options_.FewerConnectionsPrefix + error.what());
                }
            }
        }
        while (connected && !stop_) {
            const std::optional<std::size_t> job = Take();
            if (!job) {
                break;
            }
            Wake();
            Send(*client, *job);
        }
        client->Disconnect();
        {
            const std::lock_guard lock(mutex_);
            members_[static_cast<std::size_t>(index)] = {};
        }
        Wake();
    }

    // Cuts the other connections' transfers off; each ends on its own thread.
    void StopOthers() {
        stop_ = true;
        const std::lock_guard lock(mutex_);
        for (const Member& member : members_) {
            if (member.Context != nullptr) {
                UploadClient* client = member.Client;
                QMetaObject::invokeMethod(
                    member.Context, [client] { client->Disconnect(); }, Qt::QueuedConnection);
            }
        }
    }

    UploadClient& primary_;
    const std::vector<StageJob>& jobs_;
    const CrewOptions& options_;
    StagingEvents& events_;

    std::mutex mutex_;
    std::vector<JobState> states_;        // guarded by mutex_
    std::vector<Member> members_;         // guarded by mutex_
    std::vector<std::string> crewNotes_;  // guarded by mutex_
    bool fewerNoted_ = false;             // guarded by mutex_
    QEventLoop* waiting_ = nullptr;       // guarded by mutex_
    bool wake_ = false;                   // guarded by mutex_
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    // The caller's thread only.
    std::size_t reported_ = 0;
    std::size_t beginReported_ = 0;
    std::exception_ptr firstError_;
};

}  // namespace

void StageAll(UploadClient& primary, const std::vector<StageJob>& jobs, const CrewOptions& options,
              StagingEvents& events, std::size_t& begun) {
    begun = 0;
    if (jobs.empty()) {
        return;
    }
    Crew crew(primary, jobs, options, events);
    crew.Run(begun);
}

}  // namespace Sumirel
