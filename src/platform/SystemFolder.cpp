/*
 * Checks that a folder exists and trims its trailing slashes, keeping a lone "/", or gives empty
 * text when it does not exist.
 */
#include "SystemFolder.h"

#include <filesystem>
#include <system_error>

namespace ksynth {

std::string systemFolder(std::string_view folder) {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing, so an
    // unreadable path also counts as no folder.
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::path(folder), error)) {
        return {};
    }
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

std::string systemFolder() {
    return systemFolder(kSystemFolder);
}

}  // namespace ksynth
