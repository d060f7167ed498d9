#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The program directory: the folder the program makes its folders in (WavData, tonetmp,
// Mkfile), and the folder its shipped files are read from. In the build tree both are the
// folder that holds the executables; an installed program reads its shipped files from the
// install's share/ksynth and writes into the user's data folder.
namespace ksynth {

// The program directory's path with exactly one trailing separator: `reportedPath` with "/"
// appended unless it already ends in one (the root "/" stays "/").
std::string appDirFrom(std::string_view reportedPath);

// A path under the program directory: `appDir` (as appDirFrom gives it) followed by
// `relative` without its leading separator, so "/WavData/Kosc.wav" under "/" is
// "/WavData/Kosc.wav", never "//WavData/Kosc.wav".
std::string underAppDir(std::string_view appDir, std::string_view relative);

// Where one run of the program reads and writes, each as appDirFrom gives it.
struct ProgramFolders {
    std::string programDir;  // WavData, tonetmp and Mkfile, and where the file dialogs start
    std::string shippedDir;  // whead.dat, null.dat, logo.dat, the help pages, splash and icon
};

// The program's two executables: the command `ksynth` and the windows it starts.
enum class Executable { Command, Windows };

// Decides the program's folders for an executable in `executableDir`. When that folder holds
// the shipped files (its whead.dat) it is their folder, and when it is also writable it is the
// program directory too, as in the build tree. Otherwise the shipped files are read from
// `installedShippedDir` (taken from `executableDir` when relative: where an install puts them),
// and the program directory is "ksynth" in `dataHome`, the user's data folder. Creates nothing.
ProgramFolders programFolders(const std::filesystem::path& executableDir,
                              const std::filesystem::path& installedShippedDir,
                              const std::filesystem::path& dataHome);

// The user's data folder as the desktop's base directories define it: `xdgDataHome` when it is
// an absolute path, otherwise ".local/share" in `home`. Null stands for an unset variable.
std::filesystem::path dataHomeFrom(const char* xdgDataHome, const char* home);

// The running user's home folder: $HOME, or the home the password database gives when HOME is
// unset or empty; null when neither names one.
const char* userHomeFolder();

// The running user's data folder: dataHomeFrom with $XDG_DATA_HOME and userHomeFolder.
std::filesystem::path userDataHome();

// The folder that holds the running executable (as /proc/self/exe names it), or the working
// directory when that cannot be read.
std::filesystem::path runningExecutableDir();

// The folders of the running `executable`: programFolders for its folder, the install's
// share/ksynth and the user's data folder. The windows and the command line both ask here.
ProgramFolders runningProgramFolders(Executable executable);

// Where the command finds the windows program for the command in `executableDir`: beside it
// when it is there (the build tree), otherwise in `installedWindowsDir` (taken from
// `executableDir` when relative: where an install puts it).
std::filesystem::path windowsProgramPath(const std::filesystem::path& executableDir,
                                         const std::filesystem::path& installedWindowsDir);

// windowsProgramPath for the running command and the install's libexec/ksynth.
std::filesystem::path runningWindowsProgramPath();

// Whether `folders` are those of an installed program: its program directory lies in the user's
// data folder, apart from the shipped files. In the build tree both are the executables' folder.
bool isInstalled(const ProgramFolders& folders);

// The user's own folders, as the desktop's user directories name them.
struct UserFolders {
    std::filesystem::path home = {};
    std::filesystem::path documents = {};  // the home folder when none is named
    std::filesystem::path music = {};      // the home folder when none is named
};

// The folder the user directories name XDG_<name>_DIR ("MUSIC", "DOCUMENTS"), as `xdg-user-dir
// <name>` gives it: the last such line of `userDirsText` (the text of user-dirs.dirs), whose
// quoted value is "$HOME" followed by nothing or by "/..." (under `home`) or an absolute path;
// without a usable line, `environmentValue` (the variable of that name, may be null) when it is
// an absolute path; else `home`.
std::filesystem::path userDirFrom(std::string_view userDirsText, std::string_view name,
                                  const char* environmentValue, const std::filesystem::path& home);

// The running user's folders: userDirFrom over $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs; a missing or unreadable file names nothing) and the environment,
// with userHomeFolder as the home.
UserFolders runningUserFolders();

// The folder the program's name gives its own folders among the user's.
inline constexpr std::string_view kUserFolderName = "KSynthesizer";

// Where the sequencer's Make writes: Mkfile in the program directory in the build tree; for an
// installed program, kUserFolderName in the user's music folder, where a user looks for music.
std::filesystem::path renderFolder(const ProgramFolders& folders, const UserFolders& user);

// Where a save or open dialog of the user's files (sequence and tone files) starts: the program
// directory in the build tree; for an installed program, whose program directory is hidden among
// the user's data, `lastUsed` while it is a folder, else the documents folder, else the music
// folder, else the home folder; never a hidden folder (one whose name, or a folder's above it
// under the home folder, starts with a dot).
std::filesystem::path dialogStartFolder(const ProgramFolders& folders,
                                        const std::filesystem::path& lastUsed,
                                        const UserFolders& user);

// Where the file `relative` that comes with the program (paths::headerTemplate and the other
// shipped files) is found in the shipped files' folder `shippedDir`.
std::string shippedFilePath(std::string_view shippedDir, std::string_view relative);

// The names of the program's folders and files under the program directory, and of the
// shipped files in their folder.
namespace paths {
inline constexpr std::string_view waveFolder = "/WavData";
inline constexpr std::string_view toneFile = "/WavData/Kosc.wav";
inline constexpr std::string_view pitchFolder = "/tonetmp";
inline constexpr std::string_view renderFolder = "/Mkfile";
inline constexpr std::string_view headerTemplate = "/whead.dat";
inline constexpr std::string_view silence = "/null.dat";
inline constexpr std::string_view clip = "/logo.dat";
inline constexpr std::string_view helpPage = "/KSHelp.htm";            // in Japanese
inline constexpr std::string_view englishHelpPage = "/KSHelp-en.htm";  // the same in English
inline constexpr std::string_view splashPicture = "/splash.bmp";
inline constexpr std::string_view windowIcon = "/ksynth.png";
inline constexpr std::string_view windowsProgram = "ksynth-windows";
}  // namespace paths

}  // namespace ksynth
