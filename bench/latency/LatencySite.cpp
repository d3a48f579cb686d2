/*
 * Builds the benchmark's local sites and checks the server's copies. MakeSite writes a fresh
 * folder of files that all have the same size, and records their paths and total size.
 * ChangeOneFile later rewrites one of those files in place. Summarize and EmptyFolder work on a
 * client's folder on the server, after and before each upload.
 */
#include "LatencySite.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "support/Noise.h"

namespace SumirelBench {

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

Site MakeSite(const fs::path& folder, std::size_t count, std::size_t size,
              const std::string& singleName) {
    // Removing the folder first means that a site built twice never keeps files left over from an
    // earlier, larger count.
    fs::remove_all(folder);
    fs::create_directories(folder);
    Site site{folder, {}, 0};
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // The index is zero-padded, so i = 7 gives page0007.html. Names therefore sort in creation
        // order, and the last path pushed has the last name.
        std::snprintf(name, sizeof name, "page%04zu.html", i);
        const fs::path path = folder / (count == 1 ? singleName : std::string(name));
        // Seeds start at 1 and differ for each file, so each file gets its own bytes.
        WriteFile(path, SumirelTest::Noise(size, static_cast<std::uint32_t>(i + 1)));
        site.files.push_back(path.string());
        site.totalBytes += size;
    }
    return site;
}

void ChangeOneFile(const Site& site, unsigned seed) {
    // This is the middle file: index 500 of 1,000 files, index 100 of 200, or index 0 of a single
    // file.
    const fs::path path = site.files[site.files.size() / 2];
    // Seeds of 100000 and up lie above every seed MakeSite uses for a site of fewer than 100,000
    // files.
    WriteFile(path, SumirelTest::Noise(fs::file_size(path), 100000 + seed));
    // The date is set a few seconds past now, which keeps it later than any copy uploaded just
    // before, even where dates are compared in whole seconds.
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(3));
}

FolderSummary Summarize(const fs::path& folder) {
    FolderSummary summary;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
            ++summary.files;
            summary.bytes += entry.file_size();
        }
    }
    return summary;
}

void EmptyFolder(const fs::path& folder) {
    fs::remove_all(folder);
    // create_directories applies the process umask to the new folder, so the mode is set
    // explicitly right after.
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
}

}  // namespace SumirelBench
