#pragma once
// Whether the window can be shown at all, asked before Qt is started: without a display Qt
// only aborts with a message of its own.

#include <string_view>

namespace Sumirel {

// True when the command line (-platform NAME) or QT_QPA_PLATFORM names a platform that needs
// no display (offscreen, minimal, vnc…), or when the display the platform needs is set: X11's
// DISPLAY, Wayland's WAYLAND_DISPLAY, either when no platform is named.
bool DisplayAvailable(int argc, const char* const* argv);

// The one line said instead of starting when there is no display.
inline constexpr std::string_view kNoDisplayMessage =
    "sumirel: 画面 (ディスプレイ) がないため起動できません。デスクトップから起動するか、"
    "xvfb-run -a sumirel のように起動してください\n";

}  // namespace Sumirel
