/*
 * Resolves the month-page folder against the diary page's folder, both as absolute, normalised
 * paths, and keeps the way between them only when it stays inside.
 */
#include "diary/ArchiveFolder.h"

#include <filesystem>

#include "diary/FormatError.h"
#include "diary/Messages.h"
#include "platform/FileIO.h"

namespace Sumirel {

std::string ArchiveFolderName(const Settings& settings) {
    return settings.Archive.Folder;
}

ArchivePlace LocateArchive(const Settings& settings) {
    ArchivePlace place;
    place.Folder = ArchiveFolderName(settings);
    if (place.Folder.empty()) {
        return place;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::absolute(NativePath(place.Folder), ec).lexically_normal();
    const fs::path pageFolder =
        fs::absolute(NativePath(settings.HtmlFileName), ec).lexically_normal().parent_path();
    const fs::path way = folder.lexically_relative(pageFolder);
    // An empty way means the two paths share no root, such as different drives; a leading ".."
    // means the folder lies above the page's.
    if (ec || way.empty() || *way.begin() == "..") {
        throw FormatError(Messages::kArchiveOutside);
    }
    std::string text = TextFromNativePath(way.generic_string());
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    // When the folder is the page's own folder, the way is "." and so becomes "", while "archive"
    // becomes "archive/".
    place.FromPage = text == "." || text.empty() ? std::string() : text + "/";
    return place;
}

}  // namespace Sumirel
