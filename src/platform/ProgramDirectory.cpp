#include "ProgramDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "FileSystem.h"

namespace ksynth {

namespace fs = std::filesystem;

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

ProgramFolders programFolders(const fs::path& executableDir, const fs::path& installedShippedDir,
                              const fs::path& dataHome) {
    std::error_code error;
    // whead.dat stands for the shipped files: without it the program cannot start at all.
    const bool holdsShippedFiles = fs::is_regular_file(
        underAppDir(appDirFrom(executableDir.string()), paths::headerTemplate), error);
    // The program's own rule for writing decides, so that a folder chosen here takes its files.
    if (holdsShippedFiles && files::mayWriteIn(executableDir)) {
        const std::string dir = appDirFrom(executableDir.string());
        return ProgramFolders{dir, dir};
    }
    const fs::path shipped = holdsShippedFiles
                                 ? executableDir
                                 : (executableDir / installedShippedDir).lexically_normal();
    return ProgramFolders{appDirFrom((dataHome / "ksynth").string()), appDirFrom(shipped.string())};
}

fs::path dataHomeFrom(const char* xdgDataHome, const char* home) {
    // The base directories ask to ignore a relative path as if the variable were unset.
    if (xdgDataHome && xdgDataHome[0] == '/') return xdgDataHome;
    return fs::path(home ? home : "") / ".local/share";
}

const char* userHomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home;
}

fs::path userDataHome() {
    return dataHomeFrom(std::getenv("XDG_DATA_HOME"), userHomeFolder());
}

fs::path runningExecutableDir() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path()) return executable.parent_path();
    return fs::current_path(error);
}

ProgramFolders runningProgramFolders(Executable executable) {
    return programFolders(runningExecutableDir(),
                          executable == Executable::Command ? KSYNTH_SHIPPED_FROM_COMMAND
                                                            : KSYNTH_SHIPPED_FROM_WINDOWS,
                          userDataHome());
}

fs::path windowsProgramPath(const fs::path& executableDir, const fs::path& installedWindowsDir) {
    std::error_code error;
    const fs::path beside = executableDir / paths::windowsProgram;
    if (fs::is_regular_file(beside, error)) return beside;
    return (executableDir / installedWindowsDir / paths::windowsProgram).lexically_normal();
}

fs::path runningWindowsProgramPath() {
    return windowsProgramPath(runningExecutableDir(), KSYNTH_WINDOWS_FROM_COMMAND);
}

std::string shippedFilePath(std::string_view shippedDir, std::string_view relative) {
    return underAppDir(shippedDir, relative);
}

}  // namespace ksynth
