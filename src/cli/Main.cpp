// The command `ksynth`: runs a command of the command line itself, and otherwise starts the
// windows in its place. It links neither Qt nor SDL, so that a command starts at once and needs
// no display or sound device.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/ProgramDirectory.h"
#include "text/LocaleLanguage.h"
#include "text/Translation.h"

int main(int argc, char** argv) {
    // The command follows the environment alone, as other command-line programs do.
    ksynth::text::setLanguage(ksynth::text::languageOfEnvironment());
    if (argc > 1 && ksynth::cli::startsCommandLine(argv[1])) {
        return ksynth::cli::runCommandLine(argc, argv);
    }
    // A mistyped option or name ends here, before any window or hand-over.
    std::optional<std::vector<std::string>> arguments =
        ksynth::cli::windowsArguments(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
    if (!arguments) return ksynth::cli::kUsageError;
    std::vector<char*> windowsArgv{argv[0]};
    for (std::string& argument : *arguments) windowsArgv.push_back(argument.data());
    windowsArgv.push_back(nullptr);
    // The windows program takes this process over with the checked arguments and the same
    // environment, so it keeps the process id a caller waits for.
    const std::filesystem::path windows = ksynth::runningWindowsProgramPath();
    ::execv(windows.c_str(), windowsArgv.data());
    const int failure = errno;
    std::cerr << "ksynth: " << windows.string() << ": ";
    if (failure == ENOENT || failure == ENOTDIR) {
        std::cerr << ksynth::text::translated("The windows program is missing.") << "\n";
    } else {
        std::cerr << ksynth::text::translated("Cannot start the windows program: %1",
                                              std::strerror(failure))
                  << "\n";
    }
    return ksynth::cli::kInputRefused;
}
