/*
 * Decides before Qt starts whether a display can be reached. It takes the platform name from
 * QT_QPA_PLATFORM or from the command line, where a later -platform option wins, and then checks
 * the display variables that platform needs.
 */
#include "shell/DisplayCheck.h"

#include <cstdlib>
#include <string>

namespace Sumirel {

namespace {

// An empty value counts as unset, so DISPLAY set to "" does not pass.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable(int argc, const char* const* argv) {
    std::string platform;
    if (const char* given = std::getenv("QT_QPA_PLATFORM")) {
        platform = given;
    }
    // Stopping at i + 1 < argc keeps argv[i + 1] in range, and a final -platform with no name is
    // ignored. For example, QT_QPA_PLATFORM=xcb together with "-platform offscreen" yields
    // "offscreen", which returns true.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform") {
            platform = argv[i + 1];
        }
    }
    // "xcb:arguments" and "wayland;xcb" (tried in order) name the platforms before them.
    const std::string first = platform.substr(0, platform.find_first_of(":;"));
    if (first.empty()) {
        return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
    }
    if (first == "xcb") {
        return IsSet("DISPLAY") ||
               (platform.find("wayland") != std::string::npos && IsSet("WAYLAND_DISPLAY"));
    }
    // starts_with also accepts names that extend "wayland".
    if (first.starts_with("wayland")) {
        return IsSet("WAYLAND_DISPLAY") ||
               (platform.find("xcb") != std::string::npos && IsSet("DISPLAY"));
    }
    return true;  // offscreen, minimal, vnc, eglfs, linuxfb: no display needed
}

}  // namespace Sumirel
