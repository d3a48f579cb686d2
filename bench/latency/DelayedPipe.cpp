/*
 * Queues one direction's bytes as chunks that each carry a due time, and writes them out when they
 * fall due. Push and PushEnd append to the back, the end of the stream as an empty chunk. Flush
 * sends the due chunks from the front. A partial send keeps its offset so that the rest goes first
 * on the next call. NextDue tells the caller when to wake.
 */
#include "DelayedPipe.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace SumirelBench {

void DelayedPipe::Push(std::string bytes, Clock::time_point due) {
    // Empty input is dropped because an empty chunk marks the end of the stream.
    if (bytes.empty()) {
        return;
    }
    queued_ += bytes.size();
    chunks_.push_back({std::move(bytes), 0, due});
}

void DelayedPipe::PushEnd(Clock::time_point due) {
    // Only one end marker is ever queued.
    if (!endQueued_) {
        endQueued_ = true;
        chunks_.push_back({std::string(), 0, due});
    }
}

DelayedPipe::Flushed DelayedPipe::Flush(int fd, Clock::time_point now, std::size_t& written) {
    while (!chunks_.empty() && chunks_.front().due <= now) {
        Chunk& chunk = chunks_.front();
        if (chunk.bytes.empty()) {
            chunks_.pop_front();
            ::shutdown(fd, SHUT_WR);
            return Flushed::Ended;
        }
        const ssize_t n = ::send(fd, chunk.bytes.data() + chunk.offset,
                                 chunk.bytes.size() - chunk.offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? Flushed::Blocked : Flushed::Failed;
        }
        const auto sent = static_cast<std::size_t>(n);
        written += sent;
        queued_ -= sent;
        chunk.offset += sent;
        // A partial send leaves the chunk at the front: if 600 bytes of a 1000-byte chunk are
        // sent, the offset becomes 600 and the next call sends 400.
        if (chunk.offset == chunk.bytes.size()) {
            chunks_.pop_front();
        }
    }
    return Flushed::Waiting;
}

std::optional<Clock::time_point> DelayedPipe::NextDue() const {
    if (chunks_.empty()) {
        return std::nullopt;
    }
    return chunks_.front().due;
}

}  // namespace SumirelBench
