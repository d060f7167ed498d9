#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The command line: `ksynth tone|table|render|random|mutate|help` and `--help`, `--version`. It
// needs no display and no sound device: it runs before, and instead of, the windows.
namespace ksynth::cli {

// The tempo a render takes without --tempo from a sequence file that keeps none: the sequencer
// window's start value.
inline constexpr std::string_view kDefaultTempo = "180";

// The most tone files one random or mutate makes (--count): enough to choose from, and a typing
// slip cannot fill a disk.
inline constexpr std::size_t kMostDrawnTones = 10000;

// Exit statuses.
inline constexpr int kSucceeded = 0;
inline constexpr int kInputRefused = 1;  // also: a needed shipped file or an output is missing
inline constexpr int kUsageError = 2;

// Whether `firstArgument` starts the command line instead of the windows: one of the commands
// tone, table, render, random, mutate, help, or -h, --help, --version. Anything else, a file name
// included, is left to the windows.
bool startsCommandLine(std::string_view firstArgument);

// What one run reads and writes besides its arguments.
struct Environment {
    std::string shippedDir;      // the folder of the shipped files, as appDirFrom gives it
    std::ostream& out;           // help, the version, and the file of "-o -"
    std::ostream& err;           // failures, usage errors, drawn seeds and the progress line
    bool errIsTerminal = false;  // whether the progress line may show on `err`
    std::istream* in = nullptr;  // the tone file of an input "-"; none reads as empty
};

// Runs the command line with `arguments` (the program's name left out). Gives the exit status:
// kSucceeded, kInputRefused when an input could not be made (the others were made, every
// failure is on `err`) or an answer (help, the version) could not be written to `out`,
// kUsageError when the arguments are wrong (nothing is made). "--" ends the options wherever
// it stands: the words after it are inputs, as are those before it.
int runCommandLine(const std::vector<std::string>& arguments, Environment& environment);

// The arguments the windows program is started with, for `arguments` (the program's name left
// out) that start no command: Qt's own options with their values (-platform, -style, …, with
// one dash or two), which Qt takes, and the names of files that exist (anything there, a link
// included), which the windows open. "--" ends the options: it is left out, and a name after
// it that starts with '-' gets "./" before it, so that Qt does not take it for an option.
// Nothing, after a usage error on `err`, for an unknown option, a Qt option without its value,
// and a word that is neither a command nor the name of a file that exists.
std::optional<std::vector<std::string>> windowsArguments(const std::vector<std::string>& arguments,
                                                         std::ostream& err);

// main's entry: the arguments as main got them, the process's streams and the folder of the
// shipped files.
int runCommandLine(int argc, char** argv);

}  // namespace ksynth::cli
