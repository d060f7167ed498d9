#include "ProgramDirectory.h"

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

}  // namespace ksynth
