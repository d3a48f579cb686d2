#pragma once
// The files an upload sends in the latency benchmark: a folder holding only them, so that a
// mirroring client sends exactly the same set. The last file is the diary page, which a
// Sumirel upload sends last; the others are its target files.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace SumirelBench {

struct Site {
    std::filesystem::path folder;
    std::vector<std::string> files;  // full paths, the page last
    std::size_t totalBytes = 0;
};

// `count` files of `size` bytes each in `folder` (made anew), named page0000.html and on;
// with one file, `singleName`.
Site MakeSite(const std::filesystem::path& folder, std::size_t count, std::size_t size,
              const std::string& singleName = "index.html");

// Rewrites the middle file with other bytes of the same size and dates it a few seconds
// later, so that a client comparing dates finds it newer than its copy on the server.
void ChangeOneFile(const Site& site, unsigned seed);

// The files and their bytes in a folder on the server, names starting with '.' left out.
struct FolderSummary {
    std::size_t files = 0;
    std::size_t bytes = 0;
};
FolderSummary Summarize(const std::filesystem::path& folder);

// Removes everything in `folder`, leaving it empty and writable for every user (vsftpd's
// anonymous sessions write as another user).
void EmptyFolder(const std::filesystem::path& folder);

}  // namespace SumirelBench
