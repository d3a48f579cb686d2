/*
 * Reads and writes the main window's remembered place as a small INI file with one Window section.
 * Reading treats a missing or non-positive width or height as no saved place, and only then falls
 * back to defaults for the other keys. Writing builds the whole file text itself, with CRLF line
 * ends, and hands it to an atomic write after making sure the parent folder exists.
 */
#include "shell/WindowPlace.h"

#include <filesystem>
#include <limits>

#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/XdgFolders.h"

namespace Sumirel {

namespace {

constexpr char kSection[] = "Window";
// The smallest int, so an absent size key fails the positive-size check in ReadWindowPlace.
constexpr int kMissing = std::numeric_limits<int>::min();

}  // namespace

std::string WindowPlaceFile() {
    return StateFolder() + "/window.ini";
}

std::optional<WindowPlace> ReadWindowPlace(const std::string& fileName) {
    const IniFile ini(fileName);
    WindowPlace place;
    place.Width = ini.ReadInteger(kSection, "Width", kMissing);
    place.Height = ini.ReadInteger(kSection, "Height", kMissing);
    // For example, a missing Height or a stored Width=0 gives nothing, so the caller keeps its own
    // default geometry.
    if (place.Width <= 0 || place.Height <= 0) {
        return std::nullopt;
    }
    place.Left = ini.ReadInteger(kSection, "Left", 0);
    place.Top = ini.ReadInteger(kSection, "Top", 0);
    place.Maximized = ini.ReadBool(kSection, "Maximized", false);
    place.Tab = ini.ReadInteger(kSection, "Tab", 0);
    place.WrapContents = ini.ReadBool(kSection, "WrapContents", true);
    return place;
}

void WriteWindowPlace(const std::string& fileName, const WindowPlace& place) {
    EnsurePrivateFolder(TextFromNativePath(NativePath(fileName).parent_path()));
    // Booleans are written as 1 or 0.
    const auto line = [](const char* key, int value) {
        return std::string(key) + "=" + std::to_string(value) + "\r\n";
    };
    // The file is replaced as a whole, with the keys always in this order.
    WriteFileAtomic(fileName,
                    std::string("[") + kSection + "]\r\n" + line("Left", place.Left) +
                        line("Top", place.Top) + line("Width", place.Width) +
                        line("Height", place.Height) + line("Maximized", place.Maximized ? 1 : 0) +
                        line("Tab", place.Tab) + line("WrapContents", place.WrapContents ? 1 : 0));
}

}  // namespace Sumirel
