/*
 * Parses the command-line words with CLI11 into one Request, checks them, and runs the batch
 * functions. runCommandLine sets aside every word after "--" as an input and lets CLI11 parse the
 * rest, which answers --help and --version itself. It then hands the Request to runCommand.
 * runCommand sends random and mutate to runDraws, and puts tone, table and render through usage
 * checks, output resolution and clash checks before calling makeTones, makePitchTables or
 * renderPatterns. Usage problems print a hint and give kUsageError before anything is written,
 * while failures met in making give kInputRefused. windowsArguments instead checks the words meant
 * for the window program, keeping Qt options and existing files.
 */
#include "CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "cli/Batch.h"
#include "cli/Interruption.h"
#include "explore/Exploration.h"
#include "platform/FileSystem.h"
#include "platform/ProgramDirectory.h"
#include "platform/QtOptions.h"
#include "platform/Result.h"
#include "sequencer/Renderer.h"
#include "text/NumberText.h"
#include "text/Translation.h"
#include "wav/WavFile.h"

namespace ksynth::cli {
namespace {

using text::translated;

// startsCommandLine matches the first argument exactly against these words.
constexpr std::array<std::string_view, 9> kCommandLineStarts = {
    "tone", "table", "render", "random", "mutate", "help", "-h", "--help", "--version"};

// The word after which every argument is an input, both in runCommandLine and in windowsArguments.
constexpr std::string_view kEndOfOptions = "--";

// What the arguments ask for.
struct Request {
    // Positional inputs from the parser, with the words after "--" appended later by
    // runCommandLine.
    std::vector<std::string> inputs;
    std::string output;
    bool quiet = false;
    // --tone and --source stay text, and runCommand demands that exactly one of them is non-empty.
    std::string tone;         // render --tone
    std::string source;       // render --source
    std::string tempo;        // render --tempo, when given
    // Kept as text for runDraws to check. Whether --seed was given is asked of the parser, not
    // taken from this text being empty.
    std::string seed;         // random and mutate; drawn when not given
    // Kept as text with the default "1", so runDraws can refuse a bad count with its own message.
    std::string count = "1";  // random and mutate
    std::string kind;         // random --kind
    std::string helpTopic;
};

// The commands with their options, bound to one Request.
struct Commands {
    // The main app, which owns every subcommand added to it.
    CLI::App app{translated("KSynthesizer: makes 8-bit sound effects and simple melodies.\n"
                            "Started without arguments, it opens its windows."),
                 "ksynth"};
    // Set by defineCommands and owned by `app`; runCommand asks each one whether it was parsed.
    CLI::App* tone = nullptr;
    CLI::App* table = nullptr;
    CLI::App* render = nullptr;
    CLI::App* random = nullptr;
    CLI::App* mutate = nullptr;
    CLI::App* help = nullptr;
};

// The inputs, -o and -q of a command; the help flag again, so that it lists with the options.
void addInputsAndOutput(CLI::App& command, Request& request, const std::string& inputs,
                        const std::string& inputsHelp, const std::string& outputHelp) {
    command.set_help_flag("-h,--help", translated("Show this help"));
    // An empty `inputs` name adds no positional at all, as for random. An empty type_name hides
    // the value placeholder in the help.
    if (!inputs.empty()) command.add_option(inputs, request.inputs, inputsHelp)->type_name("");
    command.add_option("-o,--output", request.output, outputHelp)->type_name("<out>");
    command.add_flag("-q,--quiet", request.quiet, translated("Do not show the progress"));
}

// random and mutate: the seed and the count besides the output.
void addDrawOptions(CLI::App& command, Request& request) {
    // Both draw options are bound to text, so runDraws checks their ranges itself.
    command
        .add_option("--seed", request.seed,
                    translated("The random seed (0 to 18446744073709551615)"))
        ->type_name("<N>");
    command
        .add_option("--count", request.count,
                    translated("How many to make (1 to %1, default 1)", kMostDrawnTones))
        ->type_name("<K>");
}

// random and mutate.
void defineDrawCommands(Commands& commands, Request& request) {
    const std::string toneOutput = translated(
        "The tone file (.kst) to write; - for standard output.\n"
        "With --count 2 or more, the folder to put each in\n"
        "(ending in /)");
    commands.random = commands.app.add_subcommand("random", translated("Make random tone files"));
    // random takes no positional inputs, only -o and -q.
    addInputsAndOutput(*commands.random, request, "", "", toneOutput);
    addDrawOptions(*commands.random, request);
    commands.random
        ->add_option("--kind", request.kind,
                     translated("Draw a sound of this kind: pickup, laser, explosion,\n"
                                "powerup, hit, jump or blip (or coin, shoot, power-up,\n"
                                "hurt, select). In a folder, each goes in as\n"
                                "<kind>-<seed>.kst"))
        ->type_name("<KIND>");
    commands.random->footer(translated(
        "As Random in the window, draws every value anew and makes a clearly audible\n"
        "tone of at most 2 seconds. The same seed always makes the same tone.\n"
        "Without --seed, a seed is drawn and shown on standard error.\n"
        "In a folder, each goes in as random-<seed>.kst. The i-th (from 0) is made with\n"
        "the seed N+i, so giving the seed of its name to --seed makes one alone again.\n"
        "Examples: ksynth random --seed 7 -o laser.kst\n"
        "          ksynth random --count 20 -o ideas/\n"
        "          ksynth random --seed 7 -o - | ksynth tone - -o laser.wav"));

    commands.mutate = commands.app.add_subcommand(
        "mutate", translated("Make tone files one small step from a tone file"));
    // mutate's single positional is the base, and runDraws demands exactly one.
    addInputsAndOutput(*commands.mutate, request, "base",
                       translated("The base tone file (.kst); - for standard input"), toneOutput);
    addDrawOptions(*commands.mutate, request);
    commands.mutate->footer(
        translated("Moves each value of the base tone a little up or down, as far as one press of\n"
                   "Mutate in the window. With --count 2 or more, each is one step from the base\n"
                   "tone. Mutate the one you like to go on from there.\n"
                   "Without --seed, a seed is drawn and shown on standard error.\n"
                   "In a folder, each goes in as <base name>-mutate-<seed>.kst.\n"
                   "Examples: ksynth mutate laser.kst --count 8 -o tries/\n"
                   "          ksynth mutate laser.kst --seed 3 -o laser2.kst"));
}

void defineCommands(Commands& commands, Request& request) {
    CLI::App& app = commands.app;
    auto formatter = app.get_formatter();
    formatter->label("Usage", translated("Usage"));
    // TRANSLATORS: the words of the usage line "Usage: ksynth [options] command".
    formatter->label("OPTIONS", translated("options"));
    // TRANSLATORS: the words of the usage line "Usage: ksynth [options] command".
    formatter->label("SUBCOMMAND", translated("command"));
    formatter->label("Positionals", translated("Arguments"));
    formatter->column_width(26);
    app.option_defaults()->group(translated("Options"));
    app.set_help_flag("-h,--help", translated("Show this help"));
    // The version text is the compile-time macro joined to "ksynth ".
    app.set_version_flag("--version", "ksynth " KSYNTH_VERSION, translated("Show the version"));
    // Exactly one subcommand is required. Its absence raises a ParseError that becomes a usage
    // error, while --help and --version still answer.
    app.require_subcommand(1);
    app.footer(translated(
        "\"ksynth help <command>\" shows the help of each command.\n"
        "The exit status is 0 when everything was made, 1 when an input could not be made\n"
        "(the others are made) and 2 for wrong arguments. Errors go to standard error as\n"
        "\"ksynth: <file>: <reason>\"."));

    const std::string wavOutput = translated(
        "The WAV file to write; - for standard output. With\n"
        "several inputs, the folder to put each in as\n"
        "<input name>.wav (ending in /)");
    commands.tone = app.add_subcommand("tone", translated("Make WAV files from tone files"));
    addInputsAndOutput(*commands.tone, request, "tone-files",
                       translated("Tone files (.kst); - reads one from standard input"), wavOutput);
    commands.tone->footer(
        translated("Makes the same WAV file that Make in the window makes from the same settings.\n"
                   "Examples: ksynth tone beep.kst -o beep.wav\n"
                   "          ksynth tone a.kst b.kst -o wav/\n"
                   "          ksynth random --seed 7 -o - | ksynth tone - -o laser.wav"));

    commands.table = app.add_subcommand("table", translated("Make pitch tables from WAV files"));
    addInputsAndOutput(*commands.table, request, "sources", translated("8-bit mono WAV files"),
                       translated("The folder to put the pitch table in"));
    commands.table->footer(translated(
        "Makes the same 25 pitch files x-12.dat ... x12.dat that the sequencer makes.\n"
        "With several inputs, makes a folder for each input in the output folder (named\n"
        "after the input, without its extension).\n"
        "Example: ksynth table beep.wav -o tonetmp"));

    commands.render =
        app.add_subcommand("render", translated("Render sequence files as WAV files"));
    addInputsAndOutput(*commands.render, request, "patterns", translated("Sequence files (.SQF)"),
                       wavOutput);
    commands.render
        ->add_option("--tone", request.tone, translated("The tone file that makes the sound"))
        ->type_name("<file.kst>");
    commands.render
        ->add_option("--source", request.source, translated("The WAV file to use as the sound"))
        ->type_name("<file.wav>");
    commands.render
        ->add_option(
            "--tempo", request.tempo,
            translated("Beats per minute (default: the file's tempo, else %1)", kDefaultTempo))
        ->type_name("<T>");
    commands.render->footer(
        translated("Makes the same WAV file that the sequencer's Make makes from the same pattern\n"
                   "and tempo. The sound is given with one of --tone and --source.\n"
                   "Examples: ksynth render song.SQF --tone bell.kst -o song.wav\n"
                   "          ksynth render a.SQF b.SQF --source drum.wav --tempo 120 -o out/"));

    defineDrawCommands(commands, request);

    commands.help = app.add_subcommand("help", translated("Show the help of a command"));
    commands.help->set_help_flag("-h,--help", translated("Show this help"));
    commands.help
        ->add_option("command", request.helpTopic,
                     translated("One of tone, table, render, random, mutate"))
        ->type_name("");
    // Lists the six subcommands under one heading in the main help.
    for (CLI::App* command : {commands.tone, commands.table, commands.render, commands.random,
                              commands.mutate, commands.help}) {
        command->group(translated("Commands"));
    }
}

// `message` on one line, without the line that only repeats `file` (as messages show it).
std::string reasonFor(const std::filesystem::path& file, const std::string& message) {
    // Messages run over several lines, with the file's displayed path on a line of its own. That
    // line and blank lines are skipped, and the rest are joined with spaces: missingOutputFolder's
    // heading, path and detail become heading and detail on one line.
    std::istringstream lines(message);
    std::string line;
    std::string reason;
    while (std::getline(lines, line)) {
        if (line.empty() || line == files::displayPath(file)) continue;
        if (!reason.empty()) reason += ' ';
        reason += line;
    }
    return reason;
}

// The usage problem of an input word where none is taken.
std::string extraArgument(const std::filesystem::path& word) {
    // The outer text frames the inner reason the same way a parse error is framed in
    // runCommandLine.
    return translated("Wrong arguments: %1",
                      translated("there is an extra argument: %1", files::displayPath(word)));
}

int usageError(std::ostream& err, const std::string& reason, std::string_view command) {
    // An empty command points to the general help; otherwise it points to that command's help.
    // kUsageError is given either way.
    err << "ksynth: " << reason << "\n"
        << (command.empty() ? translated("Run \"ksynth help\" to see how to use it.")
                            : translated("Run \"ksynth help %1\" to see how to use it.", command))
        << "\n";
    return kUsageError;
}

int usageError(Environment& environment, const std::string& reason, std::string_view command) {
    return usageError(environment.err, reason, command);
}

// Whether `path` ends in `extension` ("wav"), in any case.
bool hasExtension(const std::filesystem::path& path, std::string_view extension) {
    // Lower-cases through unsigned char so that std::tolower stays defined for bytes above 127,
    // and "A.WAV" matches "wav". A name without an extension gives "" and never matches.
    std::string own = path.extension().string();
    std::transform(own.begin(), own.end(), own.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return own == "." + std::string(extension);
}

// Where the outputs of `count` inputs go, from the text after -o; a usage problem otherwise.
// `folderOnly`: the output is always a folder (table).
Result<Output> resolveOutput(const std::string& text, std::size_t count, bool folderOnly,
                             std::ostream& out) {
    // -o is required by every command that uses this.
    if (text.empty()) return Error{translated("Give the output with -o.")};
    if (text == "-") {
        if (folderOnly) {
            return Error{translated("A pitch table cannot be written to standard output (-o -).")};
        }
        if (count > 1) {
            return Error{translated(
                "With several inputs, nothing can be written to standard output (-o -).")};
        }
        // Only standard output carries a stream; folder and file outputs leave it null.
        return Output{Output::Kind::StandardOutput, {}, &out};
    }
    std::error_code error;
    // A folder is forced (table), spelled with a trailing slash, or already an existing directory;
    // an error while checking counts as not a directory. So -o out with an existing out folder is
    // a Folder even without the slash.
    const bool folder = folderOnly || text.ends_with('/') ||
                        std::filesystem::is_directory(std::filesystem::path(text), error);
    // Several inputs cannot share one file, so two inputs with -o song.wav are refused.
    if (!folder && count > 1) {
        return Error{translated("With several inputs, give a folder to -o (ending in /).")};
    }
    return Output{folder ? Output::Kind::Folder : Output::Kind::File, text, nullptr};
}

// A usage problem when two inputs would write the same output.
std::optional<std::string> overlappingOutputs(const std::vector<std::filesystem::path>& inputs,
                                              bool byStem) {
    // Inputs are compared as the names they would write: stems for tables, which are subfolder
    // names, and .wav names otherwise. a/x.kst and b/x.kst both give x.wav and are refused, and
    // the comparison keeps case.
    std::set<std::filesystem::path> names;
    for (const std::filesystem::path& input : inputs) {
        const std::filesystem::path name = byStem ? input.stem() : outputName(input, ".wav");
        if (!names.insert(name).second) {
            return translated("Two or more inputs would write the same output %1.",
                              files::displayPath(name));
        }
    }
    return std::nullopt;
}

// A usage problem when a file to be written is one of the files read (by any name or link).
std::optional<std::string> outputOverInput(const std::vector<std::filesystem::path>& read,
                                           const std::vector<std::filesystem::path>& written) {
    // Files are identified by device and inode, and stat follows symbolic links, so a hard link, a
    // link or another spelling of an input is still caught. Inputs that cannot be stat'ed are left
    // out.
    std::map<std::pair<dev_t, ino_t>, std::filesystem::path> inputs;
    struct stat status {};
    for (const std::filesystem::path& input : read) {
        if (::stat(input.c_str(), &status) == 0) {
            // try_emplace keeps the first name given for a file that is read twice, and that name
            // appears in the message.
            inputs.try_emplace({status.st_dev, status.st_ino}, input);
        }
    }
    for (const std::filesystem::path& output : written) {
        // An output that does not exist yet cannot be one of the inputs, so it is skipped.
        if (::stat(output.c_str(), &status) != 0) continue;
        const auto same = inputs.find({status.st_dev, status.st_ino});
        if (same != inputs.end()) {
            return translated("The output %1 is the same file as the input %2.",
                              files::displayPath(output), files::displayPath(same->second));
        }
    }
    return std::nullopt;
}

// A usage problem with reading a tone file from standard input: "-" must be the only input,
// and its output must be named, as it has no name to give a file in a folder.
std::optional<std::string> standardInputProblem(const std::vector<std::string>& inputs,
                                                const Output& output) {
    // Without a "-" among the inputs there is nothing to check.
    if (std::find(inputs.begin(), inputs.end(), kStandardInput) == inputs.end()) {
        return std::nullopt;
    }
    if (inputs.size() > 1) {
        return translated("When reading standard input (-), make it the only input.");
    }
    // A File output or standard output is accepted; only a folder would need a name to derive from
    // the input.
    if (output.kind == Output::Kind::Folder) {
        return translated("When reading standard input (-), give a file or - to -o.");
    }
    return std::nullopt;
}

// A usage problem with writing `output` for `inputs`: two inputs that would write the same
// output, an output that is one of the files read, a WAV file named as another format, a tone
// read from standard input among other inputs or into a folder.
std::optional<std::string> outputProblem(const std::vector<std::filesystem::path>& inputs,
                                         const Request& request, const Output& output, bool table,
                                         bool render) {
    // Only tone reads standard input, so this check is skipped for table and render.
    if (!table && !render) {
        if (auto problem = standardInputProblem(request.inputs, output)) return problem;
    }
    // A single input cannot overlap with itself, so the name check runs only for several.
    if (auto overlap = inputs.size() > 1 ? overlappingOutputs(inputs, table) : std::nullopt) {
        return overlap;
    }
    std::vector<std::filesystem::path> read = inputs;
    // For render the sound source is read too, so writing over it is also refused.
    if (render) read.emplace_back(request.tone.empty() ? request.source : request.tone);
    // outputFiles lists every file the batch would write, and it is empty for standard output.
    if (auto same = outputOverInput(read, outputFiles(inputs, output, table))) return same;
    // WAV bytes under a name that promises another format would mislead every program after.
    if (output.kind == Output::Kind::File && !hasExtension(output.path, "wav")) {
        return translated("The name of the WAV file to write must end in .wav: %1",
                          files::displayPath(output.path));
    }
    return std::nullopt;
}

// Why `output` cannot be written at all: the folder it goes into is missing. An output folder
// is made when missing, but not the folders above it.
std::optional<Error> missingOutputFolder(const Output& output) {
    if (output.kind == Output::Kind::StandardOutput) return std::nullopt;
    std::filesystem::path path = output.path;
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    const std::filesystem::path above = path.parent_path();
    std::error_code error;
    // A bare relative name has an empty parent, the working folder, which is taken as present.
    // Only not_found counts as missing; any other status error passes here and is left for the
    // write to report.
    if (above.empty() ||
        std::filesystem::status(above, error).type() != std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const std::string heading = output.kind == Output::Kind::File
                                    ? translated("Cannot save the file.")
                                    : translated("Cannot create the folder.");
    return Error{heading + "\n" + files::displayPath(output.path) + "\n" +
                 translated("The folder %1 does not exist.", files::displayPath(above))};
}

// Shows which input is being made on a terminal, and each failure as it comes.
class ProgressLine {
public:
    // The running line shows only on a terminal, without -q, and for two or more inputs. Failures
    // print in every case.
    ProgressLine(Environment& environment, std::size_t total, bool quiet)
        : m_err(environment.err),
          m_total(total),
          m_shown(environment.errIsTerminal && !quiet && total > 1) {}

    Progress callbacks() {
        return Progress{[this](std::size_t index, const std::filesystem::path& input) {
                            if (!m_shown) return;
                            // Returns to the start of the line, clears it and shows "ksynth: 3/10
                            // name". The flush is needed because no newline ends this line.
                            m_err << "\r\x1b[Kksynth: " << index + 1 << "/" << m_total << " "
                                  << files::displayPath(input) << std::flush;
                        },
                        [this](const Failure& failure) {
                            // Clears any progress line first, so the failure starts at the left
                            // edge and the next progress line is drawn below it.
                            if (m_shown) m_err << "\r\x1b[K";
                            m_err << "ksynth: " << files::displayPath(failure.file) << ": "
                                  << reasonFor(failure.file, failure.reason) << "\n";
                        },
                        [this](const std::filesystem::path& folder) {
                            // Printed once per wait and flushed at once, since the build then
                            // blocks.
                            if (m_shown) m_err << "\r\x1b[K";
                            m_err << "ksynth: " << files::displayPath(folder) << ": "
                                  << translated(
                                         "Another ksynth is making a pitch table in this "
                                         "folder. Waiting until it ends.")
                                  << "\n"
                                  << std::flush;
                        }};
    }

    // Clears the line and lists the failures of a batch; gives the exit status.
    int finish(const std::vector<Failure>& failures) {
        // Clears the last progress line whether or not anything failed.
        if (m_shown) m_err << "\r\x1b[K" << std::flush;
        if (failures.empty()) return kSucceeded;
        // The summary shows only for several inputs, as in "2 of 5 inputs could not be made: a.kst
        // c.kst"; each failure was already printed as it came.
        if (m_total > 1) {
            m_err << "ksynth: "
                  << translated("%1 of %2 inputs could not be made:", failures.size(), m_total);
            for (const Failure& failure : failures) {
                m_err << " " << files::displayPath(failure.file);
            }
            m_err << "\n";
        }
        // Any failure at all gives kInputRefused, even when the other inputs were made.
        return kInputRefused;
    }

private:
    // A borrowed reference to the environment's error stream, which must outlive this object.
    std::ostream& m_err;
    std::size_t m_total;
    bool m_shown;
};

int reportFailure(Environment& environment, const std::filesystem::path& file,
                  const std::string& message) {
    environment.err << "ksynth: " << files::displayPath(file) << ": " << reasonFor(file, message)
                    << "\n";
    return kInputRefused;
}

// `status` of an answer written to standard output (help, the version), unless the output
// could not be written: then that is reported as for a WAV file on standard output.
int answered(Environment& environment, int status) {
    // Flushes first, so a buffered write error shows in the stream's state before it is tested.
    environment.out.flush();
    if (environment.out) return status;
    return reportFailure(environment, "-", translated("Cannot write to standard output."));
}

Result<HeaderTemplate> headerTemplate(const Environment& environment) {
    // The header template is read from the program's shipped folder.
    return loadHeaderTemplate(shippedFilePath(environment.shippedDir, paths::headerTemplate));
}

int showHelp(Commands& commands, const Request& request, Environment& environment) {
    if (request.helpTopic.empty()) {
        // An empty topic, as in plain "ksynth help", prints the whole program's help.
        environment.out << commands.app.get_formatter()->make_help(&commands.app, "ksynth",
                                                                   CLI::AppFormatMode::Normal);
        return kSucceeded;
    }
    for (CLI::App* command : {commands.tone, commands.table, commands.render, commands.random,
                              commands.mutate, commands.help}) {
        // The topic is compared exactly with each subcommand's name, "help" included.
        if (command->get_name() == request.helpTopic) {
            environment.out << command->help("ksynth");
            return kSucceeded;
        }
    }
    return usageError(environment, translated("There is no such command: %1", request.helpTopic),
                      "");
}

// `text` as a whole number in [lowest, highest]: decimal digits and nothing else.
std::optional<std::uint64_t> wholeNumberIn(std::string_view text, std::uint64_t lowest,
                                           std::uint64_t highest) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no sign, no "+" and no leading spaces, so "-1", " 5" and "5x" all fail,
    // while "07" gives 7. A value too large for 64 bits sets an error instead of wrapping.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Where `count` drawn tone files go, from the text after -o; a usage problem otherwise.
Result<Output> resolveDrawOutput(const std::string& text, std::size_t count, std::ostream& out) {
    // Checked before resolveOutput, which is given a count of 1 and would accept "-". Its
    // several-inputs messages therefore never show here; these --count messages show instead.
    if (count > 1 && text == "-") {
        return Error{translated(
            "With --count 2 or more, nothing can be written to standard output (-o -).")};
    }
    Result<Output> output = resolveOutput(text, 1, false, out);
    if (!output) return output;
    // A count above 1 needs a folder, named by a trailing slash or by an existing directory.
    if (count > 1 && output->kind == Output::Kind::File) {
        return Error{translated("With --count 2 or more, give a folder to -o (ending in /).")};
    }
    // Tone file text under a name that promises another format would mislead every program
    // after.
    if (output->kind == Output::Kind::File && !hasExtension(output->path, "kst")) {
        return Error{translated("The name of the tone file to write must end in .kst: %1",
                                files::displayPath(output->path))};
    }
    return output;
}

// random and mutate: `count` tone files from one seed.
int runDraws(CLI::App& command, const Request& request, Environment& environment, bool mutate) {
    const std::string& name = command.get_name();
    // mutate needs exactly one base, and gives different messages for none and for several.
    if (mutate && request.inputs.size() != 1) {
        return usageError(environment,
                          request.inputs.empty() ? translated("Give the base tone file.")
                                                 : translated("Give only one base tone file."),
                          name);
    }
    // random takes no inputs, so any input word, including one after "--", is refused.
    if (!mutate && !request.inputs.empty()) {
        return usageError(environment, extraArgument(request.inputs.front()), name);
    }
    // The count lies between 1 and kMostDrawnTones inclusive.
    const std::optional<std::uint64_t> count = wholeNumberIn(request.count, 1, kMostDrawnTones);
    if (!count) {
        return usageError(environment,
                          translated("Give --count a whole number from 1 to %1: %2",
                                     kMostDrawnTones, request.count),
                          name);
    }
    // Asks whether --seed appeared, not whether its text is empty, so an explicitly empty seed is
    // refused instead of drawn.
    const bool seedGiven = command.get_option("--seed")->count() > 0;
    const std::optional<std::uint64_t> seed =
        seedGiven ? wholeNumberIn(request.seed, 0, std::numeric_limits<std::uint64_t>::max())
                  : RandomSource::fromEntropy().seed();
    if (!seed) {
        return usageError(
            environment,
            translated("Give --seed a whole number from 0 to 18446744073709551615: %1",
                       request.seed),
            name);
    }
    std::optional<ToneKind> kind;
    if (!mutate && command.get_option("--kind")->count() > 0) {
        // A kind name the lookup does not know is refused with the list of names.
        kind = toneKindNamed(request.kind);
        if (!kind) {
            return usageError(environment,
                              translated("Give --kind one of pickup, laser, explosion, powerup, "
                                         "hit, jump, blip: %1",
                                         request.kind),
                              name);
        }
    }
    Result<Output> output = resolveDrawOutput(request.output, *count, environment.out);
    if (!output) return usageError(environment, output.error().message, name);
    const ToneDraws draws{*seed, static_cast<std::size_t>(*count), kind};
    const std::filesystem::path base = mutate ? request.inputs.front() : "";
    // Gives the same names that makeMutatedTones and makeRandomTones give, so the clash check
    // below sees the real output paths.
    auto fileName = [&](std::uint64_t drawn) {
        return mutate ? mutatedToneName(base, drawn) : randomToneName(drawn, kind);
    };
    // A base from standard input has no file to compare with. Any other base is compared by device
    // and inode with every file to be written.
    if (mutate && base != kStandardInput) {
        if (auto same = outputOverInput({base}, drawnToneFiles(draws, *output, fileName))) {
            return usageError(environment, *same, name);
        }
    }
    // Every usage check comes before anything is read or created, so a refused command leaves
    // nothing behind.
    if (std::optional<Error> missing = missingOutputFolder(*output)) {
        return reportFailure(environment, output->path, missing->message);
    }
    ToneSettings baseSettings;
    if (mutate) {
        // The base is read only after the output is known to be writable.
        Result<ToneSettings> read =
            base == kStandardInput ? readToneStream(environment.in) : readToneFile(base);
        if (!read) return reportFailure(environment, base, read.error().message);
        baseSettings = *read;
    }
    // The output folder is made only after the base was read, so a bad base creates no folder.
    if (output->kind == Output::Kind::Folder) {
        if (Status made = files::ensureFolder(output->path); !made) {
            return reportFailure(environment, output->path, made.error().message);
        }
    }
    // A drawn seed is told, so that a tone the user likes can be made again.
    if (!seedGiven) {
        // The seed is shown before making starts, so it stays known even if every draw fails.
        environment.err << "ksynth: "
                        << translated("Made with the seed %1. --seed %1 makes the same again.",
                                      *seed)
                        << "\n";
    }
    // The progress total is the number of draws.
    ProgressLine progress(environment, draws.count, request.quiet);
    const std::vector<Failure> failures =
        mutate ? makeMutatedTones(baseSettings, base, draws, *output, progress.callbacks())
               : makeRandomTones(draws, *output, progress.callbacks());
    return progress.finish(failures);
}

int runCommand(Commands& commands, const Request& request, Environment& environment) {
    // random and mutate are sent off first because their checks differ from the file commands'.
    if (commands.random->parsed()) return runDraws(*commands.random, request, environment, false);
    if (commands.mutate->parsed()) return runDraws(*commands.mutate, request, environment, true);
    CLI::App* command = commands.tone->parsed()     ? commands.tone
                        : commands.table->parsed()  ? commands.table
                        : commands.render->parsed() ? commands.render
                                                    : nullptr;
    // No making command was parsed, and require_subcommand(1) demands one, so only help remains.
    if (!command) {
        // Only file names follow "--", and help takes none.
        if (!request.inputs.empty()) {
            return usageError(environment, extraArgument(request.inputs.front()), "");
        }
        // answered turns a failure to write the help into a reported failure.
        return answered(environment, showHelp(commands, request, environment));
    }
    const std::string& name = command->get_name();
    if (request.inputs.empty()) {
        return usageError(environment, translated("Give the input files."), name);
    }
    const bool table = command == commands.table;
    const bool render = command == commands.render;
    // Exactly one of --tone and --source is allowed: both empty or both given compare equal and
    // are refused.
    if (render && request.tone.empty() == request.source.empty()) {
        return usageError(environment,
                          translated("Give the sound with one of --tone and --source."), name);
    }
    // Without --tempo each file's own tempo counts.
    const bool tempoGiven = render && commands.render->count("--tempo") > 0;
    if (tempoGiven) {
        // The whole text is the number: a typing slip such as "180x" is not taken for 180.
        if (!text::wholeNumber(request.tempo)) {
            return usageError(environment, translated("Give --tempo a number: %1", request.tempo),
                              name);
        }
        // readTempo's own refusal is shown after "--tempo: ".
        if (Result<double> tempo = readTempo(request.tempo); !tempo) {
            return usageError(environment, "--tempo: " + tempo.error().message, name);
        }
    }
    Result<Output> output =
        resolveOutput(request.output, request.inputs.size(), table, environment.out);
    if (!output) return usageError(environment, output.error().message, name);
    // The text inputs become paths for the output and clash checks.
    const std::vector<std::filesystem::path> inputs(request.inputs.begin(), request.inputs.end());
    const bool several = inputs.size() > 1;
    if (auto problem = outputProblem(inputs, request, *output, table, render)) {
        return usageError(environment, *problem, name);
    }
    if (std::optional<Error> missing = missingOutputFolder(*output)) {
        return reportFailure(environment, output->path, missing->message);
    }

    HeaderTemplate header{};
    // The header template is needed only where a WAV file is synthesized from a tone file: always
    // for tone, and for render only with --tone. table and --source renders leave it
    // value-initialized.
    if (!table && (!render || !request.tone.empty())) {
        Result<HeaderTemplate> loaded = headerTemplate(environment);
        if (!loaded) {
            return reportFailure(environment,
                                 shippedFilePath(environment.shippedDir, paths::headerTemplate),
                                 loaded.error().message);
        }
        header = *loaded;
    }
    // A table with a single input writes straight into output.path, and that folder is not created
    // here; every other folder output is created before the batch.
    if (output->kind == Output::Kind::Folder && !(table && !several)) {
        if (Status made = files::ensureFolder(output->path); !made) {
            return reportFailure(environment, output->path, made.error().message);
        }
    }

    ProgressLine progress(environment, inputs.size(), request.quiet);
    std::vector<Failure> failures;
    if (table) {
        failures = makePitchTables(inputs, *output, progress.callbacks());
    } else if (render) {
        // The source kind follows whichever of --tone and --source was given.
        const RenderSource source =
            request.tone.empty() ? RenderSource{RenderSource::Kind::Sound, request.source}
                                 : RenderSource{RenderSource::Kind::ToneSettings, request.tone};
        failures = renderPatterns(
            inputs, source,
            tempoGiven ? std::optional<std::string_view>(request.tempo) : std::nullopt, *output,
            header, progress.callbacks());
    } else {
        failures = makeTones(inputs, *output, header, progress.callbacks(), environment.in);
    }
    return progress.finish(failures);
}

}  // namespace

bool startsCommandLine(std::string_view firstArgument) {
    return std::find(kCommandLineStarts.begin(), kCommandLineStarts.end(), firstArgument) !=
           kCommandLineStarts.end();
}

int runCommandLine(const std::vector<std::string>& arguments, Environment& environment) {
    Request request;
    Commands commands;
    defineCommands(commands, request);
    // "--" ends the options wherever it stands: every word after it is an input. The parser
    // sees only the words before it (it would refuse inputs on both sides).
    const auto endOfOptions = std::find(arguments.begin(), arguments.end(), kEndOfOptions);
    // The first word stands in for the program name, and only the words before "--" follow it.
    std::vector<std::string> words{"ksynth"};
    words.insert(words.end(), arguments.begin(), endOfOptions);
    std::vector<char*> argv;
    // The pointers point into `words`, so `words` must not be resized while argv is in use.
    for (std::string& word : words) argv.push_back(word.data());
    try {
        commands.app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success& answer) {
        // --help and --version answer on standard output.
        return answered(environment, commands.app.exit(answer, environment.out, environment.err));
    } catch (const CLI::ParseError& wrong) {
        std::string command;
        // The last parsed subcommand, if any, decides which help to point to; a parse error inside
        // help points to the general help.
        for (CLI::App* sub : commands.app.get_subcommands()) command = sub->get_name();
        return usageError(environment, translated("Wrong arguments: %1", wrong.what()),
                          command == "help" ? "" : command);
    }
    if (endOfOptions != arguments.end()) {
        // Words after "--" are appended after any inputs the parser took, so "ksynth tone a.kst --
        // -b.kst" reads "-b.kst" as a file.
        request.inputs.insert(request.inputs.end(), std::next(endOfOptions), arguments.end());
    }
    return runCommand(commands, request, environment);
}

std::optional<std::vector<std::string>> windowsArguments(const std::vector<std::string>& arguments,
                                                         std::ostream& err) {
    std::vector<std::string> kept;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Only the first "--" is consumed; every later word, "--" included, is treated as a file.
        if (!optionsEnded && word == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is not an option: it falls through to the file check below.
        if (!optionsEnded && word.size() > 1 && word.front() == '-') {
            const QtOptionKind option = qtOptionKind(word);
            if (option == QtOptionKind::None) {
                usageError(err, translated("Unknown option: %1", files::displayPath(word)), "");
                return std::nullopt;
            }
            kept.push_back(word);
            // An option that stands alone is kept; any other option also keeps the word after it
            // as its value.
            if (option == QtOptionKind::Alone) continue;
            if (i + 1 == arguments.size()) {
                usageError(err, translated("Give a value after the option %1.", word), "");
                return std::nullopt;
            }
            kept.push_back(arguments[++i]);
            continue;
        }
        // Every word that is not an option must name an existing file, or the whole list is
        // refused.
        if (!files::exists(word)) {
            usageError(err,
                       translated("There is no command and no file named \"%1\".",
                                  files::displayPath(word)),
                       "");
            return std::nullopt;
        }
        // Qt takes a word that starts with '-' for its own option wherever it stands.
        kept.push_back(word.starts_with('-') ? "./" + word : word);
    }
    return kept;
}

int runCommandLine(int argc, char** argv) {
    // Unties the C++ standard streams from C stdio, so they buffer on their own.
    std::ios::sync_with_stdio(false);
    // Interruption handling is set up before any work starts.
    endCleanlyWhenInterrupted();
    // Whether standard error is a terminal decides whether ProgressLine draws its running line.
    Environment environment{runningProgramFolders(Executable::Command).shippedDir, std::cout,
                            std::cerr, ::isatty(STDERR_FILENO) == 1, &std::cin};
    const int status = runCommandLine(std::vector<std::string>(argv + 1, argv + argc), environment);
    // Flushes standard output before the status is given, so buffered output is written first.
    std::cout.flush();
    // statusUnlessInterrupted decides the exit status when the run was interrupted; otherwise the
    // run's own status is given.
    return statusUnlessInterrupted(status);
}

}  // namespace ksynth::cli
