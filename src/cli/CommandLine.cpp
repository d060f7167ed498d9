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
#include "wav/WavFile.h"

namespace ksynth::cli {
namespace {

constexpr std::array<std::string_view, 9> kCommandLineStarts = {
    "tone", "table", "render", "random", "mutate", "help", "-h", "--help", "--version"};

constexpr std::string_view kEndOfOptions = "--";

// What the arguments ask for.
struct Request {
    std::vector<std::string> inputs;
    std::string output;
    bool quiet = false;
    std::string tone;    // render --tone
    std::string source;  // render --source
    std::string tempo = std::string(kDefaultTempo);
    std::string seed;         // random and mutate; drawn when not given
    std::string count = "1";  // random and mutate
    std::string helpTopic;
};

// The commands with their options, bound to one Request.
struct Commands {
    CLI::App app{
        "KSynthesizer: 8 ビットの効果音と簡単なメロディーを作ります。\n"
        "引数を付けずに起動すると、ウィンドウが開きます。",
        "ksynth"};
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
    command.set_help_flag("-h,--help", "この説明を表示します");
    if (!inputs.empty()) command.add_option(inputs, request.inputs, inputsHelp)->type_name("");
    command.add_option("-o,--output", request.output, outputHelp)->type_name("<out>");
    command.add_flag("-q,--quiet", request.quiet, "進み具合を表示しません");
}

// random and mutate: the seed and the count besides the output.
void addDrawOptions(CLI::App& command, Request& request) {
    command.add_option("--seed", request.seed, "乱数のシード (0 から 18446744073709551615 の整数)")
        ->type_name("<N>");
    command
        .add_option("--count", request.count,
                    "作る数 (1 から " + std::to_string(kMostDrawnTones) + "、既定 1)")
        ->type_name("<K>");
}

// random and mutate.
void defineDrawCommands(Commands& commands, Request& request) {
    const std::string toneOutput =
        "出力する音色ファイル (.kst)。- なら標準出力。--count が 2 以上なら\n"
        "それぞれを入れるフォルダー (末尾に /)";
    commands.random = commands.app.add_subcommand("random", "ランダムな音色ファイルを作ります");
    addInputsAndOutput(*commands.random, request, "", "", toneOutput);
    addDrawOptions(*commands.random, request);
    commands.random->footer(
        "ウィンドウの Random と同じく、すべての値を選び直して、はっきり聞こえる\n"
        "2 秒以内の音色を作ります。同じシードからは同じ音色ができます。\n"
        "--seed がなければシードを選び、標準エラーに表示します。\n"
        "フォルダーには random-<シード>.kst として入れます。i 番目 (0 から) は\n"
        "シード N+i で作るので、名前のシードを --seed に指定すれば一つだけ作り直せます。\n"
        "例: ksynth random --seed 7 -o laser.kst\n"
        "    ksynth random --count 20 -o ideas/\n"
        "    ksynth random --seed 7 -o - | ksynth tone - -o laser.wav");

    commands.mutate = commands.app.add_subcommand(
        "mutate", "音色ファイルの値を少しずつ動かした音色ファイルを作ります");
    addInputsAndOutput(*commands.mutate, request, "base", "元の音色ファイル (.kst)。- なら標準入力",
                       toneOutput);
    addDrawOptions(*commands.mutate, request);
    commands.mutate->footer(
        "ウィンドウの Mutate を 1 回押したのと同じだけ、元の音色の値をそれぞれ\n"
        "少し上か下に動かします。--count が 2 以上なら、どれも元の音色から 1 回\n"
        "動かした候補です。気に入ったものを元にして、また mutate できます。\n"
        "--seed がなければシードを選び、標準エラーに表示します。\n"
        "フォルダーには <元の名前>-mutate-<シード>.kst として入れます。\n"
        "例: ksynth mutate laser.kst --count 8 -o tries/\n"
        "    ksynth mutate laser.kst --seed 3 -o laser2.kst");
}

void defineCommands(Commands& commands, Request& request) {
    CLI::App& app = commands.app;
    auto formatter = app.get_formatter();
    formatter->label("Usage", "使い方");
    formatter->label("OPTIONS", "オプション");
    formatter->label("SUBCOMMAND", "コマンド");
    formatter->label("Positionals", "引数");
    formatter->column_width(26);
    app.option_defaults()->group("オプション");
    app.set_help_flag("-h,--help", "この説明を表示します");
    app.set_version_flag("--version", "ksynth " KSYNTH_VERSION, "版を表示します");
    app.require_subcommand(1);
    app.footer(
        "コマンドごとの説明は「ksynth help <コマンド>」で表示します。\n"
        "終了コードは、すべて作れたとき 0、作れなかった入力があるとき 1 (ほかの入力は作ります)、\n"
        "引数の誤りのとき 2 です。エラーは標準エラーに「ksynth: <ファイル>: <理由>」と出ます。");

    const std::string wavOutput =
        "出力する WAV ファイル。- なら標準出力。入力が複数なら\n"
        "それぞれを <入力の名前>.wav として入れるフォルダー (末尾に /)";
    commands.tone = app.add_subcommand("tone", "音色ファイルから WAV ファイルを作ります");
    addInputsAndOutput(*commands.tone, request, "tone-files",
                       "音色ファイル (.kst)。- なら標準入力から一つ読みます", wavOutput);
    commands.tone->footer(
        "ウィンドウの Make が同じ設定で作るのと同じ WAV ファイルを作ります。\n"
        "例: ksynth tone beep.kst -o beep.wav\n"
        "    ksynth tone a.kst b.kst -o wav/\n"
        "    ksynth random --seed 7 -o - | ksynth tone - -o laser.wav");

    commands.table = app.add_subcommand("table", "WAV ファイルから音程表を作ります");
    addInputsAndOutput(*commands.table, request, "sources", "8 ビットモノラルの WAV ファイル",
                       "音程表を入れるフォルダー");
    commands.table->footer(
        "シーケンサーが作るのと同じ 25 個の音程ファイル x-12.dat … x12.dat を作ります。\n"
        "入力が複数なら、出力フォルダーの中に入力ごとのフォルダー (入力の名前から\n"
        "拡張子を除いたもの) を作ります。\n"
        "例: ksynth table beep.wav -o tonetmp");

    commands.render = app.add_subcommand("render", "シーケンスファイルを WAV ファイルにします");
    addInputsAndOutput(*commands.render, request, "patterns", "シーケンスファイル (.SQF)",
                       wavOutput);
    commands.render->add_option("--tone", request.tone, "音の元にする音色ファイル")
        ->type_name("<file.kst>");
    commands.render->add_option("--source", request.source, "音の元にする WAV ファイル")
        ->type_name("<file.wav>");
    commands.render
        ->add_option("--tempo", request.tempo,
                     "1 分あたりの拍数 (既定 " + std::string(kDefaultTempo) + ")")
        ->type_name("<T>");
    commands.render->footer(
        "シーケンサーの Make が同じパターンとテンポで作るのと同じ WAV ファイルを作ります。\n"
        "音の元は --tone か --source のどちらか一つで指定します。\n"
        "例: ksynth render song.SQF --tone bell.kst -o song.wav\n"
        "    ksynth render a.SQF b.SQF --source drum.wav --tempo 120 -o out/");

    defineDrawCommands(commands, request);

    commands.help = app.add_subcommand("help", "コマンドの説明を表示します");
    commands.help->set_help_flag("-h,--help", "この説明を表示します");
    commands.help
        ->add_option("command", request.helpTopic, "tone、table、render、random、mutate のどれか")
        ->type_name("");
    for (CLI::App* command : {commands.tone, commands.table, commands.render, commands.random,
                              commands.mutate, commands.help}) {
        command->group("コマンド");
    }
}

// `message` on one line, without the line that only repeats `file` (as messages show it).
std::string reasonFor(const std::filesystem::path& file, const std::string& message) {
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

int usageError(std::ostream& err, const std::string& reason, std::string_view command) {
    err << "ksynth: " << reason << "\n"
        << "使い方は「ksynth help" << (command.empty() ? "" : " ") << std::string(command)
        << "」で表示します。\n";
    return kUsageError;
}

int usageError(Environment& environment, const std::string& reason, std::string_view command) {
    return usageError(environment.err, reason, command);
}

// Whether `path` ends in `extension` ("wav"), in any case.
bool hasExtension(const std::filesystem::path& path, std::string_view extension) {
    std::string own = path.extension().string();
    std::transform(own.begin(), own.end(), own.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return own == "." + std::string(extension);
}

// Where the outputs of `count` inputs go, from the text after -o; a usage problem otherwise.
// `folderOnly`: the output is always a folder (table).
Result<Output> resolveOutput(const std::string& text, std::size_t count, bool folderOnly,
                             std::ostream& out) {
    if (text.empty()) return Error{"出力先を -o で指定してください。"};
    if (text == "-") {
        if (folderOnly) return Error{"音程表は標準出力 (-o -) には書けません。"};
        if (count > 1) return Error{"入力が複数のときは標準出力 (-o -) に書けません。"};
        return Output{Output::Kind::StandardOutput, {}, &out};
    }
    std::error_code error;
    const bool folder = folderOnly || text.ends_with('/') ||
                        std::filesystem::is_directory(std::filesystem::path(text), error);
    if (!folder && count > 1) {
        return Error{"入力が複数のときは -o にフォルダーを指定してください (末尾に /)。"};
    }
    return Output{folder ? Output::Kind::Folder : Output::Kind::File, text, nullptr};
}

// A usage problem when two inputs would write the same output.
std::optional<std::string> overlappingOutputs(const std::vector<std::filesystem::path>& inputs,
                                              bool byStem) {
    std::set<std::filesystem::path> names;
    for (const std::filesystem::path& input : inputs) {
        const std::filesystem::path name = byStem ? input.stem() : outputName(input, ".wav");
        if (!names.insert(name).second) {
            return "二つ以上の入力が同じ出力 " + files::displayPath(name) + " になります。";
        }
    }
    return std::nullopt;
}

// A usage problem when a file to be written is one of the files read (by any name or link).
std::optional<std::string> outputOverInput(const std::vector<std::filesystem::path>& read,
                                           const std::vector<std::filesystem::path>& written) {
    std::map<std::pair<dev_t, ino_t>, std::filesystem::path> inputs;
    struct stat status {};
    for (const std::filesystem::path& input : read) {
        if (::stat(input.c_str(), &status) == 0) {
            inputs.try_emplace({status.st_dev, status.st_ino}, input);
        }
    }
    for (const std::filesystem::path& output : written) {
        if (::stat(output.c_str(), &status) != 0) continue;
        const auto same = inputs.find({status.st_dev, status.st_ino});
        if (same != inputs.end()) {
            return "出力 " + files::displayPath(output) + " が入力 " +
                   files::displayPath(same->second) + " と同じファイルです。";
        }
    }
    return std::nullopt;
}

// A usage problem with reading a tone file from standard input: "-" must be the only input,
// and its output must be named, as it has no name to give a file in a folder.
std::optional<std::string> standardInputProblem(const std::vector<std::string>& inputs,
                                                const Output& output) {
    if (std::find(inputs.begin(), inputs.end(), kStandardInput) == inputs.end()) {
        return std::nullopt;
    }
    if (inputs.size() > 1) return "標準入力 (-) から読むときは、入力をそれ一つにしてください。";
    if (output.kind == Output::Kind::Folder) {
        return "標準入力 (-) から読むときは、-o にファイルか - を指定してください。";
    }
    return std::nullopt;
}

// A usage problem with writing `output` for `inputs`: two inputs that would write the same
// output, an output that is one of the files read, a WAV file named as another format, a tone
// read from standard input among other inputs or into a folder.
std::optional<std::string> outputProblem(const std::vector<std::filesystem::path>& inputs,
                                         const Request& request, const Output& output, bool table,
                                         bool render) {
    if (!table && !render) {
        if (auto problem = standardInputProblem(request.inputs, output)) return problem;
    }
    if (auto overlap = inputs.size() > 1 ? overlappingOutputs(inputs, table) : std::nullopt) {
        return overlap;
    }
    std::vector<std::filesystem::path> read = inputs;
    if (render) read.emplace_back(request.tone.empty() ? request.source : request.tone);
    if (auto same = outputOverInput(read, outputFiles(inputs, output, table))) return same;
    // WAV bytes under a name that promises another format would mislead every program after.
    if (output.kind == Output::Kind::File && !hasExtension(output.path, "wav")) {
        return "出力する WAV ファイルの名前は .wav で終わるようにしてください: " +
               files::displayPath(output.path);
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
    if (above.empty() ||
        std::filesystem::status(above, error).type() != std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const std::string heading = output.kind == Output::Kind::File ? "ファイルを保存できません。"
                                                                  : "フォルダーを作成できません。";
    return Error{heading + "\n" + files::displayPath(output.path) + "\nフォルダー " +
                 files::displayPath(above) + " がありません。"};
}

// Shows which input is being made on a terminal, and each failure as it comes.
class ProgressLine {
public:
    ProgressLine(Environment& environment, std::size_t total, bool quiet)
        : m_err(environment.err),
          m_total(total),
          m_shown(environment.errIsTerminal && !quiet && total > 1) {}

    Progress callbacks() {
        return Progress{[this](std::size_t index, const std::filesystem::path& input) {
                            if (!m_shown) return;
                            m_err << "\r\x1b[Kksynth: " << index + 1 << "/" << m_total << " "
                                  << files::displayPath(input) << std::flush;
                        },
                        [this](const Failure& failure) {
                            if (m_shown) m_err << "\r\x1b[K";
                            m_err << "ksynth: " << files::displayPath(failure.file) << ": "
                                  << reasonFor(failure.file, failure.reason) << "\n";
                        },
                        [this](const std::filesystem::path& folder) {
                            if (m_shown) m_err << "\r\x1b[K";
                            m_err << "ksynth: " << files::displayPath(folder)
                                  << ": ほかの ksynth がこのフォルダーに音程表を作っています。"
                                     "終わるまで待ちます。\n"
                                  << std::flush;
                        }};
    }

    // Clears the line and lists the failures of a batch; gives the exit status.
    int finish(const std::vector<Failure>& failures) {
        if (m_shown) m_err << "\r\x1b[K" << std::flush;
        if (failures.empty()) return kSucceeded;
        if (m_total > 1) {
            m_err << "ksynth: " << m_total << " 件のうち " << failures.size()
                  << " 件を作れませんでした:";
            for (const Failure& failure : failures) {
                m_err << " " << files::displayPath(failure.file);
            }
            m_err << "\n";
        }
        return kInputRefused;
    }

private:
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
    environment.out.flush();
    if (environment.out) return status;
    return reportFailure(environment, "-", "標準出力に書き込めません。");
}

Result<HeaderTemplate> headerTemplate(const Environment& environment) {
    return loadHeaderTemplate(shippedFilePath(environment.shippedDir, paths::headerTemplate));
}

int showHelp(Commands& commands, const Request& request, Environment& environment) {
    if (request.helpTopic.empty()) {
        environment.out << commands.app.get_formatter()->make_help(&commands.app, "ksynth",
                                                                   CLI::AppFormatMode::Normal);
        return kSucceeded;
    }
    for (CLI::App* command : {commands.tone, commands.table, commands.render, commands.random,
                              commands.mutate, commands.help}) {
        if (command->get_name() == request.helpTopic) {
            environment.out << command->help("ksynth");
            return kSucceeded;
        }
    }
    return usageError(environment, "そのようなコマンドはありません: " + request.helpTopic, "");
}

// `text` as a whole number in [lowest, highest]: decimal digits and nothing else.
std::optional<std::uint64_t> wholeNumberIn(std::string_view text, std::uint64_t lowest,
                                           std::uint64_t highest) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Where `count` drawn tone files go, from the text after -o; a usage problem otherwise.
Result<Output> resolveDrawOutput(const std::string& text, std::size_t count, std::ostream& out) {
    if (count > 1 && text == "-") {
        return Error{"--count が 2 以上のときは標準出力 (-o -) に書けません。"};
    }
    Result<Output> output = resolveOutput(text, 1, false, out);
    if (!output) return output;
    if (count > 1 && output->kind == Output::Kind::File) {
        return Error{"--count が 2 以上のときは -o にフォルダーを指定してください (末尾に /)。"};
    }
    // Tone file text under a name that promises another format would mislead every program
    // after.
    if (output->kind == Output::Kind::File && !hasExtension(output->path, "kst")) {
        return Error{"出力する音色ファイルの名前は .kst で終わるようにしてください: " +
                     files::displayPath(output->path)};
    }
    return output;
}

// random and mutate: `count` tone files from one seed.
int runDraws(CLI::App& command, const Request& request, Environment& environment, bool mutate) {
    const std::string& name = command.get_name();
    if (mutate && request.inputs.size() != 1) {
        return usageError(environment,
                          request.inputs.empty() ? "元の音色ファイルを指定してください。"
                                                 : "元の音色ファイルは一つだけ指定してください。",
                          name);
    }
    if (!mutate && !request.inputs.empty()) {
        return usageError(environment,
                          "引数が正しくありません: 余分な引数があります: " +
                              files::displayPath(request.inputs.front()),
                          name);
    }
    const std::optional<std::uint64_t> count = wholeNumberIn(request.count, 1, kMostDrawnTones);
    if (!count) {
        return usageError(environment,
                          "--count には 1 から " + std::to_string(kMostDrawnTones) +
                              " までの整数を指定してください: " + request.count,
                          name);
    }
    const bool seedGiven = command.get_option("--seed")->count() > 0;
    const std::optional<std::uint64_t> seed =
        seedGiven ? wholeNumberIn(request.seed, 0, std::numeric_limits<std::uint64_t>::max())
                  : RandomSource::fromEntropy().seed();
    if (!seed) {
        return usageError(
            environment,
            "--seed には 0 から 18446744073709551615 までの整数を指定してください: " + request.seed,
            name);
    }
    Result<Output> output = resolveDrawOutput(request.output, *count, environment.out);
    if (!output) return usageError(environment, output.error().message, name);
    const ToneDraws draws{*seed, static_cast<std::size_t>(*count)};
    const std::filesystem::path base = mutate ? request.inputs.front() : "";
    auto fileName = [&](std::uint64_t drawn) {
        return mutate ? mutatedToneName(base, drawn) : randomToneName(drawn);
    };
    if (mutate && base != kStandardInput) {
        if (auto same = outputOverInput({base}, drawnToneFiles(draws, *output, fileName))) {
            return usageError(environment, *same, name);
        }
    }
    if (std::optional<Error> missing = missingOutputFolder(*output)) {
        return reportFailure(environment, output->path, missing->message);
    }
    ToneSettings baseSettings;
    if (mutate) {
        Result<ToneSettings> read =
            base == kStandardInput ? readToneStream(environment.in) : readToneFile(base);
        if (!read) return reportFailure(environment, base, read.error().message);
        baseSettings = *read;
    }
    if (output->kind == Output::Kind::Folder) {
        if (Status made = files::ensureFolder(output->path); !made) {
            return reportFailure(environment, output->path, made.error().message);
        }
    }
    // A drawn seed is told, so that a tone the user likes can be made again.
    if (!seedGiven) {
        environment.err << "ksynth: シード " << *seed << " で作りました。同じものは --seed "
                        << *seed << " で作れます。\n";
    }
    ProgressLine progress(environment, draws.count, request.quiet);
    const std::vector<Failure> failures =
        mutate ? makeMutatedTones(baseSettings, base, draws, *output, progress.callbacks())
               : makeRandomTones(draws, *output, progress.callbacks());
    return progress.finish(failures);
}

int runCommand(Commands& commands, const Request& request, Environment& environment) {
    if (commands.random->parsed()) return runDraws(*commands.random, request, environment, false);
    if (commands.mutate->parsed()) return runDraws(*commands.mutate, request, environment, true);
    CLI::App* command = commands.tone->parsed()     ? commands.tone
                        : commands.table->parsed()  ? commands.table
                        : commands.render->parsed() ? commands.render
                                                    : nullptr;
    if (!command) {
        // Only file names follow "--", and help takes none.
        if (!request.inputs.empty()) {
            return usageError(environment,
                              "引数が正しくありません: 余分な引数があります: " +
                                  files::displayPath(request.inputs.front()),
                              "");
        }
        return answered(environment, showHelp(commands, request, environment));
    }
    const std::string& name = command->get_name();
    if (request.inputs.empty()) {
        return usageError(environment, "入力ファイルを指定してください。", name);
    }
    const bool table = command == commands.table;
    const bool render = command == commands.render;
    if (render && request.tone.empty() == request.source.empty()) {
        return usageError(environment,
                          "音の元を --tone か --source のどちらか一つで指定してください。", name);
    }
    if (render) {
        // The whole text is the number: a typing slip such as "180x" is not taken for 180.
        if (!text::wholeNumber(request.tempo)) {
            return usageError(environment, "--tempo には数を指定してください: " + request.tempo,
                              name);
        }
        if (Result<double> tempo = readTempo(request.tempo); !tempo) {
            return usageError(environment, "--tempo: " + tempo.error().message, name);
        }
    }
    Result<Output> output =
        resolveOutput(request.output, request.inputs.size(), table, environment.out);
    if (!output) return usageError(environment, output.error().message, name);
    const std::vector<std::filesystem::path> inputs(request.inputs.begin(), request.inputs.end());
    const bool several = inputs.size() > 1;
    if (auto problem = outputProblem(inputs, request, *output, table, render)) {
        return usageError(environment, *problem, name);
    }
    if (std::optional<Error> missing = missingOutputFolder(*output)) {
        return reportFailure(environment, output->path, missing->message);
    }

    HeaderTemplate header{};
    if (!table && (!render || !request.tone.empty())) {
        Result<HeaderTemplate> loaded = headerTemplate(environment);
        if (!loaded) {
            return reportFailure(environment,
                                 shippedFilePath(environment.shippedDir, paths::headerTemplate),
                                 loaded.error().message);
        }
        header = *loaded;
    }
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
        const RenderSource source =
            request.tone.empty() ? RenderSource{RenderSource::Kind::Sound, request.source}
                                 : RenderSource{RenderSource::Kind::ToneSettings, request.tone};
        failures =
            renderPatterns(inputs, source, request.tempo, *output, header, progress.callbacks());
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
    std::vector<std::string> words{"ksynth"};
    words.insert(words.end(), arguments.begin(), endOfOptions);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    try {
        commands.app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success& answer) {
        // --help and --version answer on standard output.
        return answered(environment, commands.app.exit(answer, environment.out, environment.err));
    } catch (const CLI::ParseError& wrong) {
        std::string command;
        for (CLI::App* sub : commands.app.get_subcommands()) command = sub->get_name();
        return usageError(environment, std::string("引数が正しくありません: ") + wrong.what(),
                          command == "help" ? "" : command);
    }
    if (endOfOptions != arguments.end()) {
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
        if (!optionsEnded && word == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.size() > 1 && word.front() == '-') {
            const QtOptionKind option = qtOptionKind(word);
            if (option == QtOptionKind::None) {
                usageError(err, "不明なオプションです: " + files::displayPath(word), "");
                return std::nullopt;
            }
            kept.push_back(word);
            if (option == QtOptionKind::Alone) continue;
            if (i + 1 == arguments.size()) {
                usageError(err, "オプション " + word + " の後に値を指定してください。", "");
                return std::nullopt;
            }
            kept.push_back(arguments[++i]);
            continue;
        }
        if (!files::exists(word)) {
            usageError(err,
                       "「" + files::displayPath(word) + "」というコマンドもファイルもありません。",
                       "");
            return std::nullopt;
        }
        // Qt takes a word that starts with '-' for its own option wherever it stands.
        kept.push_back(word.starts_with('-') ? "./" + word : word);
    }
    return kept;
}

int runCommandLine(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    endCleanlyWhenInterrupted();
    Environment environment{runningProgramFolders(Executable::Command).shippedDir, std::cout,
                            std::cerr, ::isatty(STDERR_FILENO) == 1, &std::cin};
    const int status = runCommandLine(std::vector<std::string>(argv + 1, argv + argc), environment);
    std::cout.flush();
    return status;
}

}  // namespace ksynth::cli
