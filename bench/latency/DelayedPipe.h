#pragma once
// One direction of a proxied connection: the bytes read from one side, each chunk held until
// its due time and then written to the other side in the order read, and the end of the
// stream passed on the same way (as a half close). The queue is bounded by its reader, who
// stops reading while Queued() is over its limit.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace SumirelBench {

using Clock = std::chrono::steady_clock;

class DelayedPipe {
public:
    void Push(std::string bytes, Clock::time_point due);
    void PushEnd(Clock::time_point due);

    enum class Flushed {
        Waiting,  // nothing (more) due now
        Blocked,  // the socket takes no more now: wait until it is writable
        Ended,    // the end was passed on; nothing more will come
        Failed,   // the other side is gone
    };
    // Writes every chunk that is due at `now` to `fd`; `written` grows by the bytes written.
    Flushed Flush(int fd, Clock::time_point now, std::size_t& written);

    std::size_t Queued() const { return queued_; }
    // When the first held chunk (or the end) is due; nothing when none is held.
    std::optional<Clock::time_point> NextDue() const;
    bool EndQueued() const { return endQueued_; }

private:
    struct Chunk {
        std::string bytes;  // empty: the end of the stream
        std::size_t offset = 0;
        Clock::time_point due;
    };
    std::deque<Chunk> chunks_;
    std::size_t queued_ = 0;
    bool endQueued_ = false;
};

}  // namespace SumirelBench
