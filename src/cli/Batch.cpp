/*
 * Runs the batch commands. Each input path goes through forEachInput, or each drawn seed through
 * writeDrawnTones. A per-input step runs for each one, the optional Progress callbacks hear when
 * it starts and when it fails, and every Failure is collected in input order, so one bad input
 * never stops the rest. Tones are synthesized by writeTone. Renders first build one pitch table
 * from the source inside a ScratchFolder and then plan and write each pattern over that table.
 * Standard-output modes write through StreamSink and flush after each output, and a failed stream
 * becomes a Failure named "-". ScratchFolder owns a temporary folder path and removes the folder
 * when it is destroyed, unless it was moved from.
 */
#include "Batch.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "cli/CommandLine.h"
#include "explore/Exploration.h"
#include "platform/FileSystem.h"
#include "platform/Temporaries.h"
#include "sequencer/PitchTable.h"
#include "sequencer/Renderer.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/SourceFormat.h"
#include "synth/ToneEngine.h"
#include "synth/ToneFile.h"
#include "text/Translation.h"

namespace ksynth::cli {
namespace {

using text::translated;

// The extension of every WAV output named after its input, used both for folder outputs and for
// the scratch file of a tone sent to standard output.
constexpr std::string_view kWaveExtension = ".wav";

// The one error for every failed write or flush to the output stream, so StreamSink and the flush
// checks after it report the same message.
Error standardOutputFailed() {
    return Error{translated("Cannot write to standard output.")};
}

// Appends a rendered file to a stream.
class StreamSink final : public files::ByteSink {
public:
    explicit StreamSink(std::ostream& stream) : m_stream(stream) {}
    // Writes all bytes in one call and judges the result by the stream's state afterwards, so a
    // stream that had already failed also reports failure. Nothing is flushed here: callers flush
    // and check the stream again to catch buffered errors.
    Status append(std::span<const std::uint8_t> bytes) override {
        m_stream.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        return m_stream ? success() : standardOutputFailed();
    }

private:
    // A borrowed reference: the stream must outlive the sink, which owns nothing.
    std::ostream& m_stream;
};

// Reads the whole file into memory before writing anything, so a read error returns before a
// single byte reaches the stream. The flush after the append surfaces write errors still held in
// the buffer, which the append alone would miss.
Status copyToStream(const std::filesystem::path& path, std::ostream& stream) {
    Result<std::vector<std::uint8_t>> bytes = files::readWholeFile(path);
    if (!bytes) return bytes.error();
    StreamSink sink(stream);
    if (Status written = sink.append(*bytes); !written) return written;
    stream.flush();
    return stream ? success() : standardOutputFailed();
}

// Writes the tone file that Make writes for the settings in `settingsFile` (standard input for
// "-"), at `target`.
std::optional<Failure> writeTone(const std::filesystem::path& settingsFile, HeaderTemplate header,
                                 const std::filesystem::path& target,
                                 std::istream* standardInput = nullptr) {
    // The input "-" is read from the given stream. That stream may be null, and then it reads as
    // empty text for the parser to judge. Any other path is read as a file.
    Result<ToneSettings> settings =
        settingsFile == kStandardInput ? readToneStream(standardInput) : readToneFile(settingsFile);
    // Read, parse and parameter problems are blamed on the settings file, and a write failure on
    // the target, so each message names the file the user must act on.
    if (!settings) return Failure{settingsFile, settings.error().message};
    const ToneParameters parameters = toneParameters(*settings);
    if (auto problem = toneParameterProblem(parameters)) return Failure{settingsFile, *problem};
    // Synthesis runs only after toneParameterProblem has found nothing, so it never sees
    // parameters that check refuses.
    const std::vector<std::uint8_t> samples = synthesizeTone(parameters);
    if (Status written = writeToneFile(header, samples, parameters.SampleRate, target); !written) {
        return Failure{target, written.error().message};
    }
    return std::nullopt;
}

// A folder output takes the input's bare file name with .wav: folder out and input dir/a.kst give
// out/a.wav. A File output ignores the input and always gives its own path.
std::filesystem::path outputPath(const Output& output, const std::filesystem::path& input) {
    return output.kind == Output::Kind::Folder ? output.path / outputName(input, kWaveExtension)
                                               : output.path;
}

// The folder of the pitch table built from `input`, one of `count` sources.
std::filesystem::path tableFolder(const Output& output, const std::filesystem::path& input,
                                  std::size_t count) {
    // With one input the table goes straight into the output folder. With several, each goes into
    // a subfolder named by the input's stem, so out and sounds/beep.wav give out/beep. The command
    // line's overlap check by stem keeps those subfolders apart.
    return count > 1 ? output.path / input.stem() : output.path;
}

// Runs `makeOne` on each input in order, telling `progress` as it goes.
template <class MakeOne>
std::vector<Failure> forEachInput(std::span<const std::filesystem::path> inputs,
                                  const Progress& progress, MakeOne makeOne) {
    // Failures keep input order, and an input that succeeds adds nothing.
    std::vector<Failure> failures;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Each callback is tested before it is called because any Progress member may be empty.
        if (progress.starting) progress.starting(i, inputs[i]);
        if (std::optional<Failure> failure = makeOne(inputs[i])) {
            if (progress.failed) progress.failed(*failure);
            failures.push_back(std::move(*failure));
        }
    }
    return failures;
}

// Used when the shared render source cannot be used: the batch gives exactly this one failure, and
// no input is started.
std::vector<Failure> failedWhole(Failure failure, const Progress& progress) {
    if (progress.failed) progress.failed(failure);
    return {std::move(failure)};
}

// The extension of every drawn tone file name made by randomToneName and mutatedToneName.
constexpr std::string_view kToneExtension = ".kst";

// Writes the tone file of each seed of `draws`, drawn by `draw` and named by `name` in a folder.
std::vector<Failure> writeDrawnTones(
    const ToneDraws& draws, const Output& output,
    const std::function<std::filesystem::path(std::uint64_t)>& name,
    const std::function<ToneSettings(RandomSource&)>& draw, const Progress& progress) {
    // This list is empty for standard output, and then every draw is shown as "-". Otherwise it
    // holds exactly draws.count paths, all equal to output.path for a File output, so files[i] is
    // always valid.
    const std::vector<std::filesystem::path> files = drawnToneFiles(draws, output, name);
    std::vector<Failure> failures;
    for (std::size_t i = 0; i < draws.count; ++i) {
        const std::filesystem::path shown = files.empty() ? std::filesystem::path("-") : files[i];
        if (progress.starting) progress.starting(i, shown);
        // Draw i uses the seed seed + i with unsigned wrap-around: seed 18446744073709551615 and i
        // 1 give seed 0. This lets any single draw be made again alone from its own seed.
        RandomSource random(draws.seed + i);
        const std::string text = toneFileText(draw(random));
        // A byte view over `text`, valid only while `text` lives in this iteration.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        Status written = success();
        // On standard output the tone files follow one another on the stream. Each one is flushed
        // in its own turn, so a failed stream is blamed on the draw that met it.
        if (output.kind == Output::Kind::StandardOutput) {
            StreamSink sink(*output.stream);
            written = sink.append(bytes);
            if (written) output.stream->flush();
            if (written && !*output.stream) written = standardOutputFailed();
        } else {
            written = files::writeFileAtomically(shown, {bytes});
        }
        // A failed write becomes a Failure for that path, and the loop still goes on to the next
        // seed.
        if (!written) {
            Failure failure{shown, written.error().message};
            if (progress.failed) progress.failed(failure);
            failures.push_back(std::move(failure));
        }
    }
    return failures;
}

}  // namespace

// replace_extension on the bare file name drops any folder part and swaps only the last extension:
// dir/a.b.kst gives a.b.wav, and a name without an extension gains one.
std::filesystem::path outputName(const std::filesystem::path& input, std::string_view extension) {
    return input.filename().replace_extension(extension);
}

std::vector<std::filesystem::path> outputFiles(std::span<const std::filesystem::path> inputs,
                                               const Output& output, bool pitchTables) {
    std::vector<std::filesystem::path> written;
    // Standard output writes no files, so nothing is listed to check against the inputs.
    if (output.kind == Output::Kind::StandardOutput) return written;
    for (const std::filesystem::path& input : inputs) {
        if (!pitchTables) {
            written.push_back(outputPath(output, input));
            continue;
        }
        // Every pitch from kLowestPitch to kHighestPitch inclusive has its own file in the input's
        // table folder, listed in rising pitch order.
        for (int pitch = kLowestPitch; pitch <= kHighestPitch; ++pitch) {
            written.push_back(pitchFilePath(tableFolder(output, input, inputs.size()), pitch));
        }
    }
    return written;
}

Result<ToneSettings> readToneStream(std::istream* in) {
    std::string bytes;
    // A null stream leaves the text empty, and that empty text then goes to the parser like an
    // empty file.
    if (in) {
        // One byte past the limit tells a file that is too long.
        bytes.resize(kMaxToneFileSize + 1);
        in->read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // gcount gives the bytes actually read, so a short stream shrinks the buffer to its true
        // length. Reaching the end of the stream before the limit is not an error; only bad() is.
        bytes.resize(static_cast<std::size_t>(in->gcount()));
        if (in->bad()) {
            return Error{translated("Cannot read the file.") + "\n-\n" +
                         translated("Cannot read standard input.")};
        }
    }
    // The size check and the format check both happen in toneSettingsFrom, with "-" as the name
    // its messages use.
    return toneSettingsFrom(bytes, std::string(kStandardInput));
}

std::vector<Failure> makeTones(std::span<const std::filesystem::path> inputs, const Output& output,
                               const HeaderTemplate& header, const Progress& progress,
                               std::istream* standardInput) {
    return forEachInput(
        inputs, progress, [&](const std::filesystem::path& input) -> std::optional<Failure> {
            // File and folder outputs are written straight at their target path.
            if (output.kind != Output::Kind::StandardOutput) {
                return writeTone(input, header, outputPath(output, input), standardInput);
            }
            // The tone goes through the same writer, into a file of its own first.
            Result<ScratchFolder> scratch = ScratchFolder::create();
            if (!scratch) return Failure{input, scratch.error().message};
            // Standard input has no name, so its scratch file gets a fixed one. Other inputs keep
            // their own name with .wav.
            const std::filesystem::path tone =
                scratch->path() / (input == kStandardInput ? std::filesystem::path("tone.wav")
                                                           : outputName(input, kWaveExtension));
            if (auto failure = writeTone(input, header, tone, standardInput)) return failure;
            // A copy failure is blamed on "-", the stream, rather than on the input. The scratch
            // folder and its WAV file are removed when this lambda returns.
            if (Status copied = copyToStream(tone, *output.stream); !copied) {
                return Failure{"-", copied.error().message};
            }
            return std::nullopt;
        });
}

std::vector<Failure> makePitchTables(std::span<const std::filesystem::path> inputs,
                                     const Output& output, const Progress& progress) {
    return forEachInput(
        inputs, progress, [&](const std::filesystem::path& input) -> std::optional<Failure> {
            // The source format is checked first, so a refused input never reaches
            // buildPitchTable.
            if (Status accepted = checkSourceFormat(input); !accepted) {
                return Failure{input, accepted.error().message};
            }
            const std::filesystem::path folder = tableFolder(output, input, inputs.size());
            // Handed to buildPitchTable so that it can report waiting on another build that holds
            // `folder`. The Progress callback behind it may be empty.
            auto waiting = [&] {
                if (progress.waiting) progress.waiting(folder);
            };
            if (Status built = buildPitchTable(input, folder, waiting); !built) {
                return Failure{input, built.error().message};
            }
            return std::nullopt;
        });
}

std::vector<Failure> renderPatterns(std::span<const std::filesystem::path> inputs,
                                    const RenderSource& source,
                                    std::optional<std::string_view> givenTempo,
                                    const Output& output, const HeaderTemplate& header,
                                    const Progress& progress) {
    // One scratch folder serves the whole batch. It lives until this function returns, so every
    // input renders over the same table.
    Result<ScratchFolder> scratch = ScratchFolder::create();
    if (!scratch) return failedWhole(Failure{source.file, scratch.error().message}, progress);
    const std::filesystem::path pitchFolder = scratch->path() / "tonetmp";
    std::filesystem::path sound = source.file;
    // A tone file source is first synthesized into a WAV file in the scratch folder. A WAV source
    // is only checked for format and then used where it lies.
    if (source.kind == RenderSource::Kind::ToneSettings) {
        sound = scratch->path() / "Kosc.wav";
        if (auto failure = writeTone(source.file, header, sound)) {
            return failedWhole(std::move(*failure), progress);
        }
    } else if (Status accepted = checkSourceFormat(sound); !accepted) {
        return failedWhole(Failure{source.file, accepted.error().message}, progress);
    }
    // The table is built once, before the loop, and no waiting callback is passed here; a failure
    // at this point fails the whole batch.
    if (Status built = buildPitchTable(sound, pitchFolder); !built) {
        return failedWhole(Failure{source.file, built.error().message}, progress);
    }

    return forEachInput(
        inputs, progress, [&](const std::filesystem::path& input) -> std::optional<Failure> {
            Result<SequenceContent> content = loadSequenceContent(input);
            if (!content) return Failure{input, content.error().message};
            // A file's tempo is read as the window reads its tempo box, into which it loads.
            const std::string tempo(
                givenTempo ? *givenTempo : content->tempo.value_or(std::string(kDefaultTempo)));
            Result<RenderPlan> plan = planRender(content->pattern, tempo, pitchFolder);
            // A planning error fails only this input, and the loop goes on.
            if (!plan) return Failure{input, plan.error().message};
            if (output.kind == Output::Kind::StandardOutput) {
                StreamSink sink(*output.stream);
                // The flush happens only after a successful write. A stream that fails on the
                // flush gets the standard-output message, while a failed write keeps its own
                // message.
                Status written = writeRender(*plan, sink);
                if (written) output.stream->flush();
                if (!written || !*output.stream) {
                    return Failure{
                        "-", written ? standardOutputFailed().message : written.error().message};
                }
                return std::nullopt;
            }
            const std::filesystem::path target = outputPath(output, input);
            if (Status written = renderToFile(*plan, target); !written) {
                return Failure{target, written.error().message};
            }
            return std::nullopt;
        });
}

std::filesystem::path randomToneName(std::uint64_t seed, std::optional<ToneKind> kind) {
    // Seed 7 without a kind gives random-7.kst.
    const std::string prefix = kind ? std::string(toneKindName(*kind)) : "random";
    return prefix + "-" + std::to_string(seed) + std::string(kToneExtension);
}

std::filesystem::path mutatedToneName(const std::filesystem::path& base, std::uint64_t seed) {
    // Standard input gives no stem, so its names start at "mutate-". Base laser.kst with seed 3
    // gives laser-mutate-3.kst.
    const std::string stem = base == kStandardInput ? "" : base.stem().string() + "-";
    return stem + "mutate-" + std::to_string(seed) + std::string(kToneExtension);
}

std::vector<std::filesystem::path> drawnToneFiles(
    const ToneDraws& draws, const Output& output,
    const std::function<std::filesystem::path(std::uint64_t seed)>& name) {
    std::vector<std::filesystem::path> written;
    if (output.kind == Output::Kind::StandardOutput) return written;
    // One path per draw, in draw order. A File output repeats its single path; the command line
    // allows a File output only when the count is 1.
    for (std::size_t i = 0; i < draws.count; ++i) {
        written.push_back(output.kind == Output::Kind::Folder ? output.path / name(draws.seed + i)
                                                              : output.path);
    }
    return written;
}

std::vector<Failure> makeRandomTones(const ToneDraws& draws, const Output& output,
                                     const Progress& progress) {
    const std::optional<ToneKind> kind = draws.kind;
    return writeDrawnTones(
        draws, output, [kind](std::uint64_t seed) { return randomToneName(seed, kind); },
        [kind](RandomSource& random) {
            // Without a kind, randomTone starts from default-constructed ToneSettings with nothing
            // locked.
            return kind ? generateTone(*kind, random)
                        : randomTone(ToneSettings{}, ToneLocks{}, random);
        },
        progress);
}

std::vector<Failure> makeMutatedTones(const ToneSettings& base,
                                      const std::filesystem::path& baseName, const ToneDraws& draws,
                                      const Output& output, const Progress& progress) {
    // Both lambdas capture by reference. They run only inside writeDrawnTones, while `base` and
    // `baseName` are still alive.
    return writeDrawnTones(
        draws, output, [&baseName](std::uint64_t seed) { return mutatedToneName(baseName, seed); },
        [&base](RandomSource& random) { return mutateTone(base, ToneLocks{}, random); }, progress);
}

Result<ScratchFolder> ScratchFolder::create() {
    std::error_code error;
    // The error_code overload keeps an unusable temporary directory from throwing, and /tmp is
    // used in its place.
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    // A failure to create the folder is reported with the base folder's displayed path.
    std::optional<std::filesystem::path> made = files::createTemporaryFolder(base);
    if (!made) {
        return Error{translated("Cannot create a working folder.") + "\n" +
                     files::displayPath(base)};
    }
    return ScratchFolder(std::move(*made));
}

// Moving empties the source's path, so only one object ever removes the folder.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {})) {}

ScratchFolder::~ScratchFolder() {
    // An empty path marks a moved-from object, which removes nothing.
    if (!m_path.empty()) files::removeTemporary(m_path);
}

}  // namespace ksynth::cli
