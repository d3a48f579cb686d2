// Upload latency over a slow line: Sumirel's uploads beside lftp's (FTP, FTPES) and OpenSSH
// sftp's (SFTP), each through a proxy that delays every byte by half a round trip each way,
// against vsftpd and sshd on the loopback interface. See bench/README.md.
//
//   sumirel_upload_latency [--rtt MS] [--repeat N] [--mode full|changed|both]
//                          [--protocols ftp,ftpes,sftp] [--keep]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LatencyServers.h"
#include "LatencySite.h"
#include "ProgramRun.h"
#include "ResultTable.h"
#include "UploadClients.h"
#include "support/TempDir.h"
#include "support/VsftpdServer.h"

namespace {

namespace fs = std::filesystem;
using namespace SumirelBench;

// The small site is 200 files of 5 KiB (5,120 bytes each), 1,024,000 bytes in all.
constexpr std::size_t kSmallFiles = 200;
constexpr std::size_t kSmallSize = 5 * 1024;
// The big file is 50,000,000 bytes, counted in decimal, to match the case name "1 file of 50 MB".
constexpr std::size_t kBigSize = 50 * 1000 * 1000;
// The changed case also uses kSmallSize for each of its 1,000 files.
constexpr std::size_t kSiteFiles = 1000;
// Thirty minutes per client run, after which RunProgram kills the program and its group.
constexpr auto kRunLimit = std::chrono::seconds(1800);

// Without options: a 10 ms round trip, three runs, the full mode only, all three protocols, and no
// copy of the work folder kept.
struct Settings {
    double rttMs = 10;
    int repeat = 3;
    bool full = true;
    bool changed = false;
    std::vector<Protocol> protocols{Protocol::Ftp, Protocol::Ftpes, Protocol::Sftp};
    bool keep = false;
};

[[noreturn]] void Usage(const char* problem) {
    std::fprintf(stderr,
                 "%s\nusage: sumirel_upload_latency [--rtt MS] [--repeat N] "
                 "[--mode full|changed|both] [--protocols ftp,ftpes,sftp] [--keep]\n",
                 problem);
    // Status 2 marks a usage error, apart from the 1 that main returns for a missing vsftpd or an
    // exception.
    std::exit(2);
}

Settings Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // value consumes the argument after the option by advancing i, so the loop does not read
        // it again as an option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("no value after " + arg).c_str());
            }
            return argv[++i];
        };
        if (arg == "--rtt") {
            // atof and atoi return 0 for text that is not a number. So --repeat x is refused
            // below, while --rtt x silently means no delay.
            s.rttMs = std::atof(value().c_str());
        } else if (arg == "--repeat") {
            s.repeat = std::atoi(value().c_str());
        } else if (arg == "--mode") {
            const std::string mode = value();
            // "both" sets both flags; any other word leaves both false and is refused.
            s.full = mode == "full" || mode == "both";
            s.changed = mode == "changed" || mode == "both";
            if (!s.full && !s.changed) {
                Usage("--mode is full, changed or both");
            }
        } else if (arg == "--protocols") {
            s.protocols.clear();
            // The appended comma lets the loop find the last name too: "ftp,sftp" becomes
            // "ftp,sftp," and yields ftp, then sftp. An empty name, as in "ftp,,sftp", counts as
            // unknown.
            const std::string list = value() + ",";
            for (std::size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos;
                 start = comma + 1) {
                const std::string name = list.substr(start, comma - start);
                if (name == "ftp") {
                    s.protocols.push_back(Protocol::Ftp);
                } else if (name == "ftpes") {
                    s.protocols.push_back(Protocol::Ftpes);
                } else if (name == "sftp") {
                    s.protocols.push_back(Protocol::Sftp);
                } else {
                    Usage(("unknown protocol " + name).c_str());
                }
            }
        } else if (arg == "--keep") {
            s.keep = true;
        } else {
            Usage(("unknown argument " + arg).c_str());
        }
    }
    if (s.rttMs < 0 || s.repeat < 1 || s.protocols.empty()) {
        Usage("--rtt is 0 or more, --repeat 1 or more, and some protocol is needed");
    }
    return s;
}

// Owns one LatencyServer per chosen protocol, plus the result table. RunFull and RunChanged fill
// the table, and Print writes it. Each measured upload goes through Upload and then Record,
// preceded by Fresh when it must start from nothing.
class Bench {
public:
    Bench(const Settings& settings, const fs::path& root) : settings_(settings) {
        place_.work = root / "work";
        place_.home = root / "home";
        // Another build's sumirel-cli may be named, to compare two versions through one proxy.
        const char* other = std::getenv("SUMIREL_BENCH_CLI");
        // The program comes from the macro SUMIREL_CLI unless the variable is set; an empty
        // variable counts as unset.
        place_.sumirelCli = other != nullptr && *other != '\0' ? other : SUMIREL_CLI;
        fs::create_directories(place_.work);
        fs::create_directories(place_.home);
        // Converts milliseconds to microseconds: 10 ms gives 10000, and 0.5 ms gives 500.
        const auto rtt = std::chrono::microseconds(static_cast<long>(settings.rttMs * 1000));
        for (const Protocol protocol : settings.protocols) {
            // Servers are created in the order given to --protocols, which is also the order of
            // the runs and of the notes Print writes.
            servers_.push_back(std::make_unique<LatencyServer>(protocol, rtt, place_.home));
        }
        sites_ = root / "sites";
    }

    void RunFull() {
        // Both sites are written once and then uploaded in every round. The big site's single file
        // is named index.html, MakeSite's default.
        const Site small = MakeSite(sites_ / "small", kSmallFiles, kSmallSize);
        const Site big = MakeSite(sites_ / "big", 1, kBigSize);
        for (int round = 0; round < settings_.repeat; ++round) {
            for (const auto& [name, site] :
                 {std::pair{"200 files of 5 KB", &small}, std::pair{"1 file of 50 MB", &big}}) {
                for (const auto& server : servers_) {
                    // Clients alternate between rounds, so neither one always runs first against a
                    // server.
                    for (const Client client : Order(round)) {
                        // Each full upload starts from an empty server folder, and for Sumirel,
                        // without the state an earlier run kept.
                        Fresh(*server, client);
                        Record(name, *server, client, Upload(*server, client, *site, false));
                    }
                }
            }
        }
    }

    // A site of 1,000 files sent once, one file changed, then sent again: the second upload
    // is what counts. Sumirel decides by itself what to send; lftp sends what is newer.
    void RunChanged() {
        Site site = MakeSite(sites_ / "thousand", kSiteFiles, kSmallSize);
        for (int round = 0; round < settings_.repeat; ++round) {
            for (const auto& server : servers_) {
                const std::vector<Client> clients = Order(round);
                for (const Client client : clients) {
                    // Only the first upload starts fresh. The second finds the first upload's
                    // files on the server and Sumirel's state in its HOME.
                    Fresh(*server, client);
                    Record("1,000 files: first upload", *server, client,
                           Upload(*server, client, site, true));
                }
                // Bytes no earlier run wrote, so the change is one for every server in turn.
                ChangeOneFile(site, changes_++);
                for (const Client client : clients) {
                    // The second uploads run in the same client order as the first ones.
                    Record("1,000 files: 1 changed", *server, client,
                           Upload(*server, client, site, true));
                }
            }
        }
    }

    void Print() const {
        // Half the round trip is the proxy's delay in each direction: 10 ms prints as 5.0 ms each
        // way.
        std::printf(
            "\nUpload latency through a delaying proxy: round trip %.1f ms (%.1f ms each way), "
            "median of %d run(s),\nclients alternating. Time: the client program from start to "
            "exit. Bytes and commands: what the\nclient sent (commands on the FTP control "
            "connection); turns: how often it sent after hearing\nfrom the server (round trips "
            "waited at most); conns: TCP connections. '!' marks a failed run.\n",
            settings_.rttMs, settings_.rttMs / 2, settings_.repeat);
        for (const auto& server : servers_) {
            std::printf("  %-6s %s\n", ProtocolName(server->protocol()),
                        server->DataNote().c_str());
        }
        std::printf("\n");
        // Round 0 runs Sumirel first, so in every group Sumirel's row comes first, and the ratio
        // line shows Sumirel's figures over the reference client's.
        table_.Print(stdout);
    }

private:
    unsigned changes_ = 0;  // one file changed this many times so far

    // Even rounds put Sumirel first and odd rounds the reference client: rounds 0 and 2 start with
    // Sumirel, round 1 with the other client.
    std::vector<Client> Order(int round) const {
        if (round % 2 == 0) {
            return {Client::Sumirel, Client::Reference};
        }
        return {Client::Reference, Client::Sumirel};
    }

    // An empty folder on the server, and no manifest kept by an earlier Sumirel run.
    void Fresh(LatencyServer& server, Client client) {
        EmptyFolder(server.FolderOnDisk(ClientFolder(client)));
        if (client == Client::Sumirel) {
            // Every client run uses place_.home as HOME, so removing its .local/state takes away
            // what an earlier Sumirel run kept there.
            fs::remove_all(place_.home / ".local" / "state");
        }
    }

    Sample Upload(LatencyServer& server, Client client, const Site& site, bool onlyNewer) {
        const std::string name = ClientName(client, server.protocol());
        const std::vector<std::string> command =
            UploadCommand(client, server, site, place_, onlyNewer);
        const std::string log = (place_.work / ("last-" + ClientFolder(client) + ".log")).string();
        // Counts start from zero for each run. After the program exits, the benchmark waits up to
        // 5 s for the proxy to go idle before reading its counts.
        server.Proxy().ResetCounts();
        const ProgramResult result = RunProgram(command, ClientEnvironment(place_), log, kRunLimit);
        server.Proxy().WaitIdle(std::chrono::seconds(5));
        // Commands are marked as seen except for SFTP, whose commands the proxy cannot read. The
        // run counts as ok only with exit status 0.
        Sample sample{result.seconds, server.Proxy().Counts(), server.protocol() != Protocol::Sftp,
                      result.status == 0};
        const FolderSummary there = Summarize(server.FolderOnDisk(ClientFolder(client)));
        // A zero exit status is not enough: the server folder must also hold as many files and
        // bytes as the site, for example 200 files and 1,024,000 bytes for the small site.
        if (!sample.ok || there.files != site.files.size() || there.bytes != site.totalBytes) {
            sample.ok = false;
            std::fprintf(stderr,
                         "%s over %s failed (status %d%s, %zu files, %zu bytes there):\n%s\n",
                         name.c_str(), ProtocolName(server.protocol()), result.status,
                         result.timedOut ? ", timed out" : "", there.files, there.bytes,
                         SumirelTest::ReadBytes(log).c_str());
        }
        // A progress line for every run, failed or not, goes to standard error; the table goes to
        // standard output.
        std::fprintf(stderr, "  %-6s %-13s %8.2f s\n", ProtocolName(server.protocol()),
                     name.c_str(), result.seconds);
        return sample;
    }

    void Record(const std::string& caseName, const LatencyServer& server, Client client,
                const Sample& sample) {
        table_.Add(caseName, ProtocolName(server.protocol()), ClientName(client, server.protocol()),
                   sample);
    }

    Settings settings_;
    ClientPlace place_;
    fs::path sites_;
    std::vector<std::unique_ptr<LatencyServer>> servers_;
    ResultTable table_;
};

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = Parse(argc, argv);
    // Checked before anything is created, so a missing vsftpd ends the program with status 1 at
    // once.
    if (!SumirelTest::VsftpdServer::Available()) {
        std::fprintf(stderr, "vsftpd must be installed and this benchmark run as root\n");
        return 1;
    }
    try {
        // All sites, work files and the clients' HOME live under this temporary root.
        SumirelTest::TempDir root;
        Bench bench(settings, root.Path());
        if (settings.full) {
            bench.RunFull();
        }
        if (settings.changed) {
            bench.RunChanged();
        }
        bench.Print();
        if (settings.keep) {
            // The previous kept copy is removed first, because fs::copy with these options fails
            // on files that already exist.
            const fs::path kept = fs::temp_directory_path() / "sumirel-upload-latency";
            fs::remove_all(kept);
            // Only the work folder is kept; the sites and the clients' HOME are not copied.
            fs::copy(root.Path() / "work", kept, fs::copy_options::recursive);
            std::printf("\nsettings, batch files and the last logs kept in %s\n",
                        kept.string().c_str());
        }
    } catch (const std::exception& error) {
        // Any exception, such as a client that cannot start or a port that cannot be bound, ends
        // the benchmark with status 1.
        std::fprintf(stderr, "sumirel_upload_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
