// A Write and a Rebuild of a diary site with month pages, beside copying the diary file and
// the generated files. Usage: sumirel_site_once ENTRIES
//
// The site (see MakeSiteWorkspace) is generated and built once; then each command runs in a
// fresh process of its own (this program started again), which reads its peak resident set
// (VmHWM) before and after the command and reports the growth with the command's time:
// a Write in the newest month, a Write that starts a new month, a Write without the diary's
// backup copy, and a Rebuild with nothing changed. With --keep the folder stays for a profiler
// (--run-in FOLDER write|rebuild runs one command there). Copies are made as Sumirel writes every
// file: read whole, written to a temporary file, flushed to disk and renamed.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Workspace.h"
#include "diary/Commands.h"
#include "platform/FileIO.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
    }
    return -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class BenchUi : public Sumirel::CommandUi {
public:
    bool AskYesNo(const std::string&) override { return true; }
    void ShowClosingMessage(const std::string&) override {}
    void ShowError(const std::string& message) override { failed = message; }
    void ShowEngineMessage(const std::string& message) override { failed = message; }
    std::string failed;
};

int RunCommand(const fs::path& folder, const std::string& command) {
    Sumirel::Settings settings = SumirelBench::SiteSettings(folder);
    if (command == "write-no-backup") {
        settings.BackupCount = 0;  // what the Write costs without the diary's backup copy
    }
    const double diaryMb = static_cast<double>(fs::file_size(settings.DiaryFileName)) / 1e6;
    BenchUi ui;
    const long baselineKb = StatusKb("VmHWM");
    const auto start = std::chrono::steady_clock::now();
    Sumirel::CommandResult result;
    if (command == "rebuild") {
        result = Sumirel::RebuildCommand(settings, ui);
    } else {
        const std::string date = command == "write-new-month" ? "2025/1/1" : "2024/12/31";
        result = Sumirel::WriteCommand(
            settings, {date, "\x90\xb0\x82\xea", "bench", "one more line\r\nand another"}, ui);
    }
    const double seconds = Seconds(start);
    const long peakKb = StatusKb("VmHWM");
    if (result != Sumirel::CommandResult::Succeeded) {
        std::fprintf(stderr, "%s failed: %s\n", command.c_str(), ui.failed.c_str());
        return 1;
    }
    const double growthMb = static_cast<double>(peakKb - baselineKb) * 1024 / 1e6;
    std::printf("%-16s %8.3f s   peak growth %7.1f MB (%.2f x diary)\n", command.c_str(), seconds,
                growthMb, growthMb / diaryMb);
    return 0;
}

int Spawn(const fs::path& folder, const char* command) {
    std::string self = "/proc/self/exe";
    std::string flag = "--run-in";
    std::string where = folder.string();
    std::string what = command;
    char* args[] = {self.data(), flag.data(), where.data(), what.data(), nullptr};
    pid_t child = 0;
    int status = 1;
    std::fflush(stdout);
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, args, environ) != 0 ||
        waitpid(child, &status, 0) != child) {
        std::perror("cannot run the command");
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Copies every file below `from` into `to` as Sumirel writes a file; the seconds it took.
double CopyFiles(const fs::path& from, const fs::path& to, std::size_t& files, std::size_t& bytes) {
    files = 0;
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& item : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / item.path().lexically_relative(from);
        if (item.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        const std::string content = Sumirel::ReadWholeFile(item.path().string());
        Sumirel::WriteFileAtomic(target.string(), content);
        ++files;
        bytes += content.size();
    }
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run-in") == 0) {
        return RunCommand(argv[2], argv[3]);
    }
    const bool keep = argc == 3 && std::strcmp(argv[2], "--keep") == 0;
    const int entries = argc == 2 || keep ? std::atoi(argv[1]) : 0;
    if (entries <= 0) {
        std::fprintf(stderr, "usage: %s ENTRIES [--keep]\n", argv[0]);
        return 2;
    }
    const fs::path folder = SumirelBench::NewTempFolder("sumirel-site");
    const Sumirel::Settings settings = SumirelBench::MakeSiteWorkspace(folder, entries);
    const auto diaryBytes = fs::file_size(settings.DiaryFileName);
    std::printf("entries          %d\ndiary            %.2f MB\n", entries,
                static_cast<double>(diaryBytes) / 1e6);

    int status = 0;
    {
        const auto start = std::chrono::steady_clock::now();
        BenchUi ui;
        if (Sumirel::RebuildCommand(settings, ui) != Sumirel::CommandResult::Succeeded) {
            std::fprintf(stderr, "the first build failed: %s\n", ui.failed.c_str());
            status = 1;
        }
        std::printf("first build      %8.3f s\n", Seconds(start));
    }
    // The copies, each the best of three.
    double copyDiary = 1e9;
    double copySite = 1e9;
    std::size_t files = 0;
    std::size_t bytes = 0;
    for (int i = 0; i < 3 && status == 0; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Sumirel::WriteFileAtomic((folder / "copy.txt").string(),
                                 Sumirel::ReadWholeFile(settings.DiaryFileName));
        copyDiary = std::min(copyDiary, Seconds(start));
        copySite = std::min(copySite, CopyFiles(folder / "site", folder / "copy", files, bytes));
    }
    std::printf("copy diary       %8.3f s\n", copyDiary);
    std::printf("copy site        %8.3f s   (%zu files, %.2f MB)\n", copySite, files,
                static_cast<double>(bytes) / 1e6);
    for (const char* command : {"write", "write-new-month", "write-no-backup", "rebuild"}) {
        if (status == 0) {
            status = Spawn(folder, command);
        }
    }
    std::error_code ec;
    if (keep) {
        std::printf("kept             %s\n", folder.c_str());
    } else {
        fs::remove_all(folder, ec);
    }
    return status;
}
