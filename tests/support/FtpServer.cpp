/*
 * Runs the Python FTP script as a child process working inside a TempDir, which holds the served
 * root, a command log, a server log and a port file. The constructor turns each Options field into
 * command-line flags, spawns the script with its output sent to the server log, and hands
 * AwaitServer a readiness check that reads the port file. Commands, Log and Files read those files
 * back while the test runs, and the destructor stops the child.
 */
#include "support/FtpServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "support/ServerProcess.h"

namespace SumirelTest {

namespace {

using namespace std::chrono_literals;

// After SIGTERM, Stop polls every kPollInterval, so up to 250 checks (5 s / 20 ms), before it
// falls back to SIGKILL.
constexpr auto kStopLimit = 5s;
constexpr auto kPollInterval = 20ms;

// Ends the process: SIGTERM, then SIGKILL when it has not gone after kStopLimit.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid gives 0 while the child still runs and its pid once the child is
        // reaped, or -1 on error; any nonzero result ends the wait.
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

FtpServer::FtpServer() : FtpServer(Options{}) {}

// These members are built from dir_, which is declared before them and so already exists when they
// are initialised.
FtpServer::FtpServer(const Options& options)
    : root_(dir_.Path() / "root"),
      commandLog_(dir_.File("commands.log")),
      log_(dir_.File("server.log")) {
    // The root must exist before the script is started with it as its --root.
    std::filesystem::create_directory(root_);
    const std::filesystem::path portFile = dir_.Path() / "port";
    // The lambdas below capture by reference, so this refers to the member and not to a copy.
    const std::string& log = log_;

    std::vector<std::string> args = {"/usr/bin/python3", SUMIREL_FTP_SERVER_SCRIPT,
                                     "--root",           root_.string(),
                                     "--port-file",      portFile.string(),
                                     "--host",           options.host,
                                     "--command-log",    commandLog_,
                                     "--lifetime",       std::to_string(options.lifetimeSeconds)};
    // A zero or negative value leaves the flag out, so the server uses no limit.
    if (options.throttle > 0) {
        args.insert(args.end(), {"--throttle", std::to_string(options.throttle)});
    }
    if (options.silent) {
        args.push_back("--silent");
    }
    if (options.connectLate) {
        args.push_back("--connect-late");
    }
    if (options.failData) {
        args.push_back("--fail-data");
    }
    if (!options.banner.empty()) {
        args.insert(args.end(), {"--banner", options.banner});
    }
    // The plain switches are kept in one table and appended in table order, each only when set.
    const std::pair<bool, const char*> flags[] = {
        {options.flood, "--flood"},
        {options.trickle, "--trickle"},
        {options.refusePort, "--refuse-port"},
        {options.refuseEpsv, "--refuse-epsv"},
        {options.refusePassive, "--refuse-pasv"},
        {options.noRename, "--no-rename"},
        {options.refuseRenameOver, "--refuse-rename-over"},
        {options.lyingRename, "--lying-rename"},
        {options.utf8, "--utf8"},
        {options.wrongSize, "--wrong-size"},
        {options.refuseSize, "--refuse-size"},
        {options.wrongHash, "--wrong-hash"},
    };
    for (const auto& [on, flag] : flags) {
        if (on) {
            args.push_back(flag);
        }
    }
    if (!options.tlsCertificate.empty()) {
        args.insert(args.end(), {"--tls-cert", options.tlsCertificate});
    }
    if (!options.refuseStore.empty()) {
        args.insert(args.end(), {"--refuse-store", options.refuseStore});
    }
    if (!options.masquerade.empty()) {
        args.insert(args.end(), {"--masquerade", options.masquerade});
    }
    if (!options.hashes.empty()) {
        args.insert(args.end(), {"--hashes", options.hashes});
    }
    if (options.maxConnections > 0) {
        args.insert(args.end(), {"--max-connections", std::to_string(options.maxConnections)});
    }
    if (options.dropAfter > 0) {
        args.insert(args.end(), {"--drop-after", std::to_string(options.dropAfter)});
    }
    pid_ = SpawnServer(args, log);
    // The readiness check stores what it reads into port_ as a side effect, so Port() holds the
    // server's port once the constructor returns; 0 means the file was not yet written.
    AwaitServer(
        pid_, [&] { return (port_ = ReadPortFile(portFile)) != 0; }, "the FTP server",
        [&] { return ReadBytes(log); }, Stop);
}

std::vector<std::string> FtpServer::Commands() const {
    std::vector<std::string> commands;
    std::ifstream in(commandLog_, std::ios::binary);
    // getline drops each '\n', and binary mode keeps any '\r' as part of the command.
    for (std::string line; std::getline(in, line);) {
        commands.push_back(line);
    }
    return commands;
}

std::string FtpServer::Log() const {
    return ReadBytes(log_);
}

std::vector<std::string> FtpServer::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

FtpServer::~FtpServer() {
    // The guard keeps Stop from signalling a non-positive pid, for which kill would address a
    // process group or every process.
    if (pid_ > 0) {
        Stop(pid_);
    }
}

}  // namespace SumirelTest
