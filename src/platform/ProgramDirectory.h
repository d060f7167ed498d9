#pragma once

#include <string>
#include <string_view>

// The program directory: the folder that holds the executable, its shipped files and the
// folders the program makes (WavData, tonetmp, Mkfile).
namespace ksynth {

// The program directory's path with exactly one trailing separator: `reportedPath` with "/"
// appended unless it already ends in one (the root "/" stays "/").
std::string appDirFrom(std::string_view reportedPath);

// A path under the program directory: `appDir` (as appDirFrom gives it) followed by
// `relative` without its leading separator, so "/WavData/Kosc.wav" under "/" is
// "/WavData/Kosc.wav", never "//WavData/Kosc.wav".
std::string underAppDir(std::string_view appDir, std::string_view relative);

// The running program's directory, as appDirFrom gives it: the folder that holds its executable
// (as /proc/self/exe names it), or the working directory when that cannot be read.
std::string runningAppDir();

// Where the file `relative` that comes with the program (paths::headerTemplate and the other
// shipped files) is found for the program directory `appDir`. The windows and the command line
// both look for shipped files here.
std::string shippedFilePath(std::string_view appDir, std::string_view relative);

// The names of the program's folders and files under the program directory.
namespace paths {
inline constexpr std::string_view waveFolder = "/WavData";
inline constexpr std::string_view toneFile = "/WavData/Kosc.wav";
inline constexpr std::string_view pitchFolder = "/tonetmp";
inline constexpr std::string_view renderFolder = "/Mkfile";
inline constexpr std::string_view headerTemplate = "/whead.dat";
inline constexpr std::string_view silence = "/null.dat";
inline constexpr std::string_view clip = "/logo.dat";
inline constexpr std::string_view helpPage = "/KSHelp.htm";
}  // namespace paths

}  // namespace ksynth
