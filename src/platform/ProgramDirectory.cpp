#include "ProgramDirectory.h"

#include <filesystem>
#include <system_error>

namespace ksynth {

std::string appDirFrom(std::string_view reportedPath) {
    std::string dir(reportedPath);
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string underAppDir(std::string_view appDir, std::string_view relative) {
    if (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    std::string path(appDir);
    path += relative;
    return path;
}

std::string runningAppDir() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path())
        return appDirFrom(executable.parent_path().string());
    return appDirFrom(std::filesystem::current_path(error).string());
}

std::string shippedFilePath(std::string_view appDir, std::string_view relative) {
    return underAppDir(appDir, relative);
}

}  // namespace ksynth
