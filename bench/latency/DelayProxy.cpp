/*
 * Runs a TCP relay on its own thread that holds every chunk for half the round trip in each
 * direction and opens each server connection one and a half round trips after the client connects.
 * One epoll loop watches listeners, both sides of each connection, a timerfd set to the next due
 * time and an eventfd used only to stop it. An FTP control connection passes through a tap that
 * counts commands and may rewrite server replies, opening a one-shot listener for each data port
 * the tap reports. All loop state belongs to that thread; only the atomic counters, the open count
 * and the port are read from other threads.
 */
#include "DelayProxy.h"

#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DelayedPipe.h"
#include "FtpControlTap.h"
#include "LoopbackSockets.h"

namespace SumirelBench {

namespace {

// At most this much is read per recv; the one buffer is reused for every read.
constexpr std::size_t kReadSize = 256 * 1024;

// Tells Run which type the Watch's object points to.
enum class WatchKind { Listener, Client, Server, Timer, Wake };

// What an epoll event is about.
struct Watch {
    WatchKind kind;
    void* object;
};

struct Conn;

struct Listener {
    int fd = -1;
    int targetPort = 0;
    bool ftpControl = false;
    // Set when the listener has an owner, which makes it a passive listener.
    bool once = false;  // a passive listener: one data connection, then it closes
    // Marks a listener to be closed and erased by Service after the current batch of events, so no
    // pending event points to a freed Watch.
    bool closed = false;
    Conn* owner = nullptr;  // the control connection that opened it
    Watch watch{WatchKind::Listener, this};
};

struct Side {
    int fd = -1;
    bool registered = false;
    // Mirrors the epoll registration, so Observe issues epoll_ctl only when something changes.
    std::uint32_t events = 0;  // what epoll watches for now
    bool readEnded = false;
    // Cleared when epoll reports the socket writable again; while set, neither the flush nor the
    // timer considers this side.
    bool blocked = false;  // its socket took no more; waiting until writable
};

struct Conn {
    Side client, server;
    DelayedPipe up, down;  // up: client to server
    Clock::time_point connectAt;
    bool connecting = false;
    bool connected = false;
    bool upDone = false;
    bool downDone = false;
    bool failed = false;
    // Set once the down pipe has delivered bytes to the client; the client's next send then counts
    // as one turn.
    bool heardServer = false;
    int targetPort = 0;
    std::unique_ptr<FtpControlTap> tap;
    Watch clientWatch{WatchKind::Client, this};
    Watch serverWatch{WatchKind::Server, this};
};

}  // namespace

// Owned by the worker thread, except the atomics and port; port is set before the thread starts.
struct DelayProxy::Loop {
    Options options;
    std::chrono::nanoseconds oneWay;
    int epoll = -1;
    int timer = -1;
    int wake = -1;
    int port = 0;
    Watch timerWatch{WatchKind::Timer, nullptr};
    Watch wakeWatch{WatchKind::Wake, nullptr};
    std::list<std::unique_ptr<Listener>> listeners;
    std::list<std::unique_ptr<Conn>> conns;
    std::vector<char> buffer = std::vector<char>(kReadSize);
    std::atomic<std::int64_t> bytesSent{0}, bytesReceived{0}, commands{0}, turns{0}, connections{0};
    std::atomic<int> open{0};
    std::thread thread;

    // A 40 ms round trip gives 20 ms of delay in each direction.
    explicit Loop(const Options& given) : options(given), oneWay(given.roundTrip / 2) {
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        Add(timer, EPOLLIN, &timerWatch);
        Add(wake, EPOLLIN, &wakeWatch);
        // A throwing constructor never runs the destructor, so the descriptors are closed here
        // before rethrowing; the thread does not exist yet.
        try {
            // Port 0 lets the kernel choose, and LocalPort reads back the port clients should use.
            port = LocalPort(AddListener(0, options.targetPort, options.ftp, nullptr).fd);
            // Each mirrored port forwards to the same number on the target, without an FTP tap.
            for (int i = 0; i < options.mirrorPortCount; ++i) {
                const int mirrored = options.mirrorFirstPort + i;
                AddListener(mirrored, mirrored, false, nullptr);
            }
        } catch (...) {
            CloseAll();
            throw;
        }
        // Started last, so Run finds every descriptor already registered.
        thread = std::thread([this] { Run(); });
    }

    ~Loop() {
        const std::uint64_t one = 1;
        // Any nonzero count makes the eventfd readable, and Run returns on the Wake event.
        [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
        // Descriptors are closed only after the thread has ended, so the loop never uses a closed
        // one.
        thread.join();
        CloseAll();
    }

    void CloseAll() {
        for (auto& conn : conns) {
            CloseConn(*conn);
        }
        for (auto& listener : listeners) {
            ::close(listener->fd);
        }
        ::close(timer);
        ::close(wake);
        ::close(epoll);
    }

    void Add(int fd, std::uint32_t events, Watch* watch) {
        epoll_event event{};
        event.events = events;
        event.data.ptr = watch;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    }

    // The returned reference stays valid as other listeners come and go, since the list holds each
    // listener through its own pointer.
    Listener& AddListener(int listenPort, int targetPort, bool ftpControl, Conn* owner) {
        auto listener = std::make_unique<Listener>();
        listener->fd = ListenOn(options.listenAddress, listenPort);
        listener->targetPort = targetPort;
        listener->ftpControl = ftpControl;
        listener->once = owner != nullptr;
        listener->owner = owner;
        Add(listener->fd, EPOLLIN, &listener->watch);
        listeners.push_back(std::move(listener));
        return *listeners.back();
    }

    // The proxy stands for the line: it wakes on time even when the machine is busy (real-time
    // priority where allowed, as root) and its timer is not rounded.
    static void Punctual() {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // Neither result is checked: without the privilege the thread simply keeps its normal
        // priority.
        sched_param priority{};
        priority.sched_priority = 10;
        ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
    }

    void Run() {
        Punctual();
        std::vector<epoll_event> events(64);
        for (;;) {
            // Rearmed before every wait, since the previous batch may have queued data or changed
            // which sides are blocked.
            ArmTimer();
            // No timeout: only the timer, a socket or the wake event ends the wait.
            const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()), -1);
            if (n < 0 && errno != EINTR) {
                return;
            }
            // One time for the whole batch, so every chunk read in it gets the same due time.
            const Clock::time_point now = Clock::now();
            for (int i = 0; i < n; ++i) {
                const auto* watch = static_cast<const Watch*>(events[i].data.ptr);
                const std::uint32_t what = events[i].events;
                switch (watch->kind) {
                    // Stops at once; the rest of the batch is ignored.
                    case WatchKind::Wake:
                        return;
                    // Reading clears the timer's count; the due work itself is done by Service.
                    case WatchKind::Timer: {
                        std::uint64_t expirations = 0;
                        [[maybe_unused]] const auto r =
                            ::read(timer, &expirations, sizeof expirations);
                        break;
                    }
                    case WatchKind::Listener:
                        Accept(*static_cast<Listener*>(watch->object), now);
                        break;
                    case WatchKind::Client:
                    case WatchKind::Server:
                        OnSocket(*static_cast<Conn*>(watch->object),
                                 watch->kind == WatchKind::Client, what, now);
                        break;
                }
            }
            // Runs after every wake, whatever woke the loop.
            Service(now);
        }
    }

    void Accept(Listener& listener, Clock::time_point now) {
        const int fd = AcceptFrom(listener.fd);
        // A one-shot listener that already accepted refuses every further connection.
        if (fd < 0 || listener.closed) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        auto conn = std::make_unique<Conn>();
        conn->client.fd = fd;
        conn->targetPort = listener.targetPort;
        // SYN, SYN-ACK, ACK: the server sees the connection when the client's ACK arrives.
        conn->connectAt = now + options.roundTrip + oneWay;
        // The tap's callback takes a port from the server and returns the local port of a one-shot
        // listener forwarding to it, owned by this control connection.
        if (listener.ftpControl) {
            Conn* control = conn.get();
            conn->tap =
                std::make_unique<FtpControlTap>(options.listenAddress, [this, control](int p) {
                    try {
                        return LocalPort(AddListener(0, p, false, control).fd);
                    } catch (const std::runtime_error&) {
                        return 0;  // the reply passes as it is; the client's connection fails
                    }
                });
        }
        // Reading starts at once; what the client sends before the server connection exists waits
        // in the up pipe.
        Observe(*conn, true, EPOLLIN);
        listener.closed = listener.once;
        ++connections;
        // Counted until Service erases the connection; WaitIdle relies on it.
        ++open;
        conns.push_back(std::move(conn));
    }

    // Nothing to watch for: out of the set, so that a closed socket does not wake the loop.
    void Observe(Conn& conn, bool client, std::uint32_t events) {
        Side& side = client ? conn.client : conn.server;
        epoll_event event{};
        event.events = events;
        event.data.ptr = client ? &conn.clientWatch : &conn.serverWatch;
        if (events == 0) {
            if (side.registered) {
                ::epoll_ctl(epoll, EPOLL_CTL_DEL, side.fd, nullptr);
            }
            side.registered = false;
        } else if (!side.registered) {
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, side.fd, &event);
            side.registered = true;
        } else if (side.events != events) {
            ::epoll_ctl(epoll, EPOLL_CTL_MOD, side.fd, &event);
        }
        side.events = events;
    }

    void OnSocket(Conn& conn, bool client, std::uint32_t what, Clock::time_point now) {
        Side& side = client ? conn.client : conn.server;
        // While connecting, the only server event watched is writability, which here means the
        // connect finished or failed.
        if (!client && conn.connecting) {
            conn.connecting = false;
            conn.connected = Connected(side.fd);
            conn.failed = !conn.connected;
            return;
        }
        if ((what & EPOLLOUT) != 0) {
            side.blocked = false;
        }
        // Hang-ups and errors also go to Read, where recv reports them as an end or an error.
        if ((what & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
            Read(conn, client, now);
        }
    }

    void Read(Conn& conn, bool fromClient, Clock::time_point now) {
        Side& side = fromClient ? conn.client : conn.server;
        if (side.readEnded) {
            return;
        }
        // One recv per event; without EPOLLET, data left over wakes the loop again.
        const ssize_t n = ::recv(side.fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            // Only a real error fails the connection; a retry signal leaves it as it was.
            conn.failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            return;
        }
        DelayedPipe& pipe = fromClient ? conn.up : conn.down;
        const Clock::time_point due = now + oneWay;
        if (n == 0) {
            side.readEnded = true;
            // The end is queued behind the data at the same delay, so it reaches the other side
            // last.
            pipe.PushEnd(due);
            return;
        }
        std::string bytes(buffer.data(), static_cast<std::size_t>(n));
        if (fromClient) {
            bytesSent += n;
            // Command, delivered reply, next command: the second command counts one turn.
            if (conn.heardServer) {
                ++turns;
                conn.heardServer = false;
            }
            if (conn.tap) {
                commands += conn.tap->FromClient(bytes);
            }
        } else {
            // Counted as read, before the tap may change the bytes.
            bytesReceived += n;
            if (conn.tap) {
                bytes = conn.tap->FromServer(bytes);
            }
        }
        pipe.Push(std::move(bytes), due);
    }

    void Service(Clock::time_point now) {
        for (auto it = conns.begin(); it != conns.end();) {
            Conn& conn = **it;
            Step(conn, now);
            // A connection ends on failure or once both directions have delivered their end.
            if (conn.failed || (conn.upDone && conn.downDone)) {
                CloseConn(conn);
                it = conns.erase(it);
                --open;
            } else {
                ++it;
            }
        }
        for (auto it = listeners.begin(); it != listeners.end();) {
            if ((*it)->closed) {
                ::close((*it)->fd);
                it = listeners.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Connects when due, passes on what is due, and watches for what can happen next.
    void Step(Conn& conn, Clock::time_point now) {
        // Connects once connectAt has passed; StartConnect may finish at once or leave the connect
        // pending.
        if (!conn.connected && !conn.connecting && !conn.failed && now >= conn.connectAt) {
            bool done = false;
            conn.server.fd = StartConnect(options.targetAddress, conn.targetPort, done);
            conn.failed = conn.server.fd < 0;
            conn.connected = done;
            conn.connecting = !done && !conn.failed;
        }
        if (conn.connected && !conn.upDone && !conn.server.blocked) {
            std::size_t written = 0;
            Settle(conn, conn.server, conn.upDone, conn.up.Flush(conn.server.fd, now, written));
        }
        if (!conn.downDone && !conn.client.blocked) {
            std::size_t written = 0;
            Settle(conn, conn.client, conn.downDone, conn.down.Flush(conn.client.fd, now, written));
            conn.heardServer = conn.heardServer || written > 0;
        }
        // A failed connection gets no new watches; Service closes it right after this Step.
        if (conn.failed) {
            return;
        }
        const auto wanted = [&](const Side& side, const DelayedPipe& from) {
            std::uint32_t events = 0;
            // Reading stops once the pipe holds queueLimit, so a fast sender is held back by TCP
            // flow control instead of filling memory.
            if (!side.readEnded && from.Queued() < options.queueLimit) {
                events |= EPOLLIN;
            }
            return side.blocked ? events | EPOLLOUT : events;
        };
        Observe(conn, true, wanted(conn.client, conn.up));
        // A pending connect is watched only for writability, which marks its completion.
        if (conn.connecting) {
            Observe(conn, false, EPOLLOUT);
        } else if (conn.connected) {
            Observe(conn, false, wanted(conn.server, conn.down));
        }
    }

    static void Settle(Conn& conn, Side& to, bool& done, DelayedPipe::Flushed result) {
        switch (result) {
            case DelayedPipe::Flushed::Waiting:
                break;
            case DelayedPipe::Flushed::Blocked:
                to.blocked = true;
                break;
            case DelayedPipe::Flushed::Ended:
                done = true;
                break;
            case DelayedPipe::Flushed::Failed:
                conn.failed = true;
                break;
        }
    }

    // Closing a descriptor also takes it out of epoll; the passive listeners this connection
    // opened are marked for Service to close.
    void CloseConn(Conn& conn) {
        for (const int fd : {conn.client.fd, conn.server.fd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        for (auto& listener : listeners) {
            listener->closed = listener->closed || listener->owner == &conn;
        }
    }

    // The timer fires when the next held chunk or connection is due.
    void ArmTimer() {
        std::optional<Clock::time_point> next;
        const auto consider = [&](std::optional<Clock::time_point> due) {
            if (due && (!next || *due < *next)) {
                next = due;
            }
        };
        for (const auto& conn : conns) {
            if (!conn->connected && !conn->connecting) {
                consider(conn->connectAt);
            }
            // Blocked sides are skipped; their writability event wakes the loop instead.
            if (conn->connected && !conn->server.blocked) {
                consider(conn->up.NextDue());
            }
            if (!conn->client.blocked) {
                consider(conn->down.NextDue());
            }
        }
        // An all-zero value disarms the timer when nothing is pending.
        itimerspec due{};
        if (next) {
            // The due time is absolute, and at least 1 ns so it never reads as zero; a time
            // already past fires at once.
            const auto ns = std::max<std::int64_t>(
                1, std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch())
                       .count());
            due.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            due.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        }
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &due, nullptr);
    }
};

DelayProxy::DelayProxy(const Options& options) : loop_(std::make_unique<Loop>(options)) {}

DelayProxy::~DelayProxy() = default;

int DelayProxy::Port() const {
    return loop_->port;
}

// Each counter is read on its own, so the values may come from slightly different moments.
ProxyCounts DelayProxy::Counts() const {
    return {loop_->bytesSent, loop_->bytesReceived, loop_->commands, loop_->turns,
            loop_->connections};
}

// The open count is left alone, since it tracks live connections.
void DelayProxy::ResetCounts() {
    loop_->bytesSent = 0;
    loop_->bytesReceived = 0;
    loop_->commands = 0;
    loop_->turns = 0;
    loop_->connections = 0;
}

// Polls every 5 ms and returns true at once when no connection is open.
bool DelayProxy::WaitIdle(std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (loop_->open > 0) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace SumirelBench
