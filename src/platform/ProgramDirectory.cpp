#include "ProgramDirectory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

bool isInstalled(const ProgramFolders& folders) {
    return folders.programDir != folders.shippedDir;
}

namespace {

// The value of a user-dirs.dirs line `XDG_<name>_DIR="..."` with its escapes undone, or nothing
// when the line is not one for `name`.
std::optional<std::string> quotedUserDirValue(std::string_view line, std::string_view name) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
    if (!line.starts_with(key)) return std::nullopt;
    line.remove_prefix(key.size());
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') return value;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return std::nullopt;  // no closing quote
}

// What a value names: "$HOME" alone or followed by "/..." under `home`, or an absolute path.
std::optional<fs::path> userDirValue(std::string_view value, const fs::path& home) {
    constexpr std::string_view kHome = "$HOME";
    if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
        value.remove_prefix(kHome.size());
        while (value.starts_with('/')) value.remove_prefix(1);
        return value.empty() ? home : home / value;
    }
    if (value.starts_with('/')) return fs::path(value);
    return std::nullopt;
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// Whether `folder` is hidden: a name starting with a dot in it, counted below the home folder
// when it lies there (a home folder that is itself below a hidden one is not held against it).
bool isHidden(const fs::path& folder, const fs::path& home) {
    const fs::path normal = folder.lexically_normal();
    fs::path below = home.empty() ? normal : normal.lexically_relative(home.lexically_normal());
    if (below.empty() || *below.begin() == "..") below = normal;
    for (const fs::path& part : below) {
        const std::string name = part.string();
        if (name.size() > 1 && name.front() == '.' && name != "..") return true;
    }
    return false;
}

}  // namespace

fs::path userDirFrom(std::string_view userDirsText, std::string_view name,
                     const char* environmentValue, const fs::path& home) {
    std::optional<fs::path> named;
    std::size_t start = 0;
    while (start < userDirsText.size()) {
        std::size_t end = userDirsText.find('\n', start);
        if (end == std::string_view::npos) end = userDirsText.size();
        std::string_view line = userDirsText.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // As the shell reads the file, a later line replaces an earlier one.
        if (std::optional<std::string> value = quotedUserDirValue(line, name)) {
            if (std::optional<fs::path> folder = userDirValue(*value, home)) named = *folder;
        }
        start = end + 1;
    }
    if (named) return *named;
    if (environmentValue && environmentValue[0] == '/') return environmentValue;
    return home;
}

UserFolders runningUserFolders() {
    const char* homeText = userHomeFolder();
    const fs::path home = homeText ? homeText : "";
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path file =
        (configHome && configHome[0] == '/' ? fs::path(configHome) : home / ".config") /
        "user-dirs.dirs";
    // A few lines; a file far larger is no user-dirs file.
    Result<std::vector<std::uint8_t>> bytes = files::readBytes(file, 0, 64 * 1024);
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    return UserFolders{
        .home = home,
        .documents = userDirFrom(text, "DOCUMENTS", std::getenv("XDG_DOCUMENTS_DIR"), home),
        .music = userDirFrom(text, "MUSIC", std::getenv("XDG_MUSIC_DIR"), home)};
}

fs::path renderFolder(const ProgramFolders& folders, const UserFolders& user) {
    if (!isInstalled(folders)) return underAppDir(folders.programDir, paths::renderFolder);
    const fs::path& music = user.music.empty() ? user.home : user.music;
    return music / kUserFolderName;
}

fs::path dialogStartFolder(const ProgramFolders& folders, const fs::path& lastUsed,
                           const UserFolders& user) {
    if (!isInstalled(folders)) return folders.programDir;
    for (const fs::path& folder : {lastUsed, user.documents, user.music}) {
        if (isFolder(folder) && !isHidden(folder, user.home)) return folder;
    }
    return user.home;
}

std::string shippedFilePath(std::string_view shippedDir, std::string_view relative) {
    return underAppDir(shippedDir, relative);
}

}  // namespace ksynth
