#pragma once

#include <string>
#include <string_view>

// The system folder, where the machine keeps the files every program shares. The About window
// looks for the system's sounds in its "media" folder.
namespace ksynth {

// The system folder on this platform: the freedesktop home of system sounds, so that the
// sounds the About window plays are looked for in /usr/share/sounds/media.
inline constexpr std::string_view systemFolder = "/usr/share/sounds";

// `folder` without trailing separators (the root stays "/") when it is an existing folder;
// empty text when it is not.
std::string WindowsDir(std::string_view folder);

// The system folder, as WindowsDir(systemFolder) gives it.
std::string WindowsDir();

}  // namespace ksynth
