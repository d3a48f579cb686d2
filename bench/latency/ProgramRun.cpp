/*
 * Starts client programs with posix_spawnp and times them. RunProgram redirects the child's
 * standard streams and puts the child in its own process group. It then waits for the child's end,
 * with a time limit, through a process descriptor, and reaps it. Environment builds the
 * "NAME=value" list passed to it from this process's environment; Pointers and NameOf are helpers
 * for these two functions.
 */
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace SumirelBench {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) {
        // The pointers point into `strings`, which must outlive the returned vector. RunProgram's
        // arguments stay alive across the spawn.
        pointers.push_back(const_cast<char*>(s.c_str()));
    }
    // argv and envp arrays must end with a null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

std::string NameOf(const std::string& entry) {
    // Returns the text before the first '='. An entry with no '=' is returned whole.
    return entry.substr(0, entry.find('='));
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment, const std::string& logFile,
                         std::chrono::seconds limit) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so standard error becomes a copy of the log file just opened as
    // standard output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child the leader of a new group whose id is its pid. That is why
    // kill(-pid) below reaches the child and everything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(environment);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int failed =
        ::posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + args[0] + " (see scripts/install-bench-deps)");
    }
    ProgramResult result;
    // A process descriptor tells the end without polling, so the time is the program's own.
    // Without one (an old kernel) the wait has no limit.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        const int limitMs = static_cast<int>(std::chrono::milliseconds(limit).count());
        // poll returns 1 once the process has ended. A timeout after limitMs (1,800 s gives
        // 1,800,000 ms) and an error (-1) are both treated as a timeout, and the whole group is
        // killed.
        if (::poll(&ended, 1, limitMs) != 1) {
            result.timedOut = true;
            ::kill(-pid, SIGKILL);
        }
        ::close(pidfd);
    }
    // waitpid reaps the child in every case, whether it ended on its own or was killed, so no
    // zombie is left.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The time spans from before the spawn to the reaping, so a killed run reports about the
    // limit.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // status stays -1 after a timeout or a death by signal.
    if (!result.timedOut && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

std::vector<std::string> Environment(const std::vector<std::string>& replaced,
                                     const std::vector<std::string>& removed) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = NameOf(text);
        bool drop = false;
        // Names listed in removed and names set by replaced are both dropped from the inherited
        // list. As a result each replaced name appears once: with PATH=/x in replaced, the
        // inherited PATH goes and PATH=/x is appended at the end.
        for (const std::string& r : removed) {
            drop = drop || r == name;
        }
        for (const std::string& r : replaced) {
            drop = drop || NameOf(r) == name;
        }
        if (!drop) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), replaced.begin(), replaced.end());
    return result;
}

}  // namespace SumirelBench
