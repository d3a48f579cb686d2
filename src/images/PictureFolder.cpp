/*
 * Resolves the diary page's folder and the picture folder as full, normalised paths, refuses a
 * picture folder outside the page's folder, and makes the date stem that picture names start with.
 */
#include "images/PictureFolder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "images/ImageMessages.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace Sumirel {

namespace {

std::filesystem::path FullPath(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When the path cannot be made absolute, it is normalised as given.
    return (ec ? path : full).lexically_normal();
}

}  // namespace

std::string PageFolder(const Settings& settings) {
    return TextFromNativePath(FullPath(NativePath(settings.HtmlFileName)).parent_path());
}

std::string PictureFolder(const Settings& settings) {
    const std::filesystem::path page = NativePath(PageFolder(settings));
    const std::filesystem::path folder =
        FullPath(page / NativePath(settings.Images.Folder.empty() ? std::string("images")
                                                                  : settings.Images.Folder));
    const std::filesystem::path inside = folder.lexically_relative(page);
    // Outside means there is no relative path (another root) or one that starts with "..": Folder
    // "../pics" throws, while "sub" lands below the page's folder and passes.
    if (inside.empty() || *inside.begin() == "..") {
        throw PlatformError(ImageMessages::kFolderOutside);
    }
    std::string text = TextFromNativePath(folder);
    // Trailing slashes are removed, but a lone "/" stays.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string PictureStem(const std::string& dateText, const DateSeparator& separators,
                        const CivilDate& today) {
    // A date that does not read falls back to today; 13 December 2024 gives "20241213".
    const CivilDate date = ParseEntryDate(dateText, separators).value_or(today);
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04d%02d%02d", date.Year, date.Month, date.Day);
    return stem;
}

}  // namespace Sumirel
