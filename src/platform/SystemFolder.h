#pragma once

#include <string>
#include <string_view>

// The system folder, where the machine keeps the files every program shares. The About window
// looks for the system's sounds in its "media" folder.
namespace ksynth {

// The system folder on this platform: the freedesktop home of system sounds, so that the
// sounds the About window plays are looked for in /usr/share/sounds/media.
inline constexpr std::string_view kSystemFolder = "/usr/share/sounds";

// The system folder as found at `folder`: `folder` without trailing separators (the root stays
// "/") when it is an existing folder; empty text when it is not.
std::string systemFolder(std::string_view folder);

// The system folder, as systemFolder(kSystemFolder) gives it.
std::string systemFolder();

}  // namespace ksynth
