#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "explore/Exploration.h"
#include "platform/Result.h"
#include "synth/ToneFile.h"
#include "wav/WavFile.h"

// The batch loops of the command line: each input made with the functions the windows call
// (the tone file reader and SynthesizeTone, the WAV writer, the pitch table builder, the
// sequence file reader and the renderer, Random and Mutate), each output replaced atomically. An
// input that cannot be made is reported and the others still run.
namespace ksynth::cli {

// Where a command's outputs go.
struct Output {
    enum class Kind {
        File,            // one input's output, at `path`
        Folder,          // each output in the folder `path`, named after its input
        StandardOutput,  // one output file, written to a stream
    };
    Kind kind = Kind::File;
    std::filesystem::path path;
    std::ostream* stream = nullptr;  // for StandardOutput
};

// `input`'s name with `extension` in place of its own ("a.kst" and ".wav" give "a.wav").
std::filesystem::path outputName(const std::filesystem::path& input, std::string_view extension);

// Every file a batch of `inputs` writes into `output`, in input order: the WAV file of each
// for tone and render, the 25 pitch files of each for `pitchTables`; none for standard output.
std::vector<std::filesystem::path> outputFiles(std::span<const std::filesystem::path> inputs,
                                               const Output& output, bool pitchTables);

// One input that could not be made: the file the reason is about (the input, or the output it
// was to be written to) and the reason in the program's words.
struct Failure {
    std::filesystem::path file;
    std::string reason;
};

// What a batch tells as it goes; any may be empty.
struct Progress {
    std::function<void(std::size_t index, const std::filesystem::path& input)> starting;
    std::function<void(const Failure&)> failed;
    // Another build holds the table's folder, and this one waits for it (tables only).
    std::function<void(const std::filesystem::path& folder)> waiting;
};

// The input name that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

// The settings of the tone file on `in` (standard input; none reads as empty), named "-" in
// messages, refused as readToneFile refuses a file: longer than kMaxToneFileSize (no more than
// one byte past it is read) or not a tone file.
Result<ToneSettings> readToneStream(std::istream* in);

// Makes the tone file that Make makes from the settings in each tone file of `inputs`, into
// `output` (".wav" after the input's name in a folder). `header` is the template from whead.dat.
// An input "-" is read from `standardInput` (readToneStream). Gives the failures, in input
// order.
std::vector<Failure> makeTones(std::span<const std::filesystem::path> inputs, const Output& output,
                               const HeaderTemplate& header, const Progress& progress = {},
                               std::istream* standardInput = nullptr);

// What random and mutate make: `count` tone files, the i-th (from 0) drawn with the seed
// `seed` + i (modulo 2^64), so that each can be made again alone with its own seed; random
// draws a sound of `kind` by its recipe (generateTone) when one is given.
struct ToneDraws {
    std::uint64_t seed = 0;
    std::size_t count = 1;
    std::optional<ToneKind> kind;
};

// The name random gives a tone file in a folder: "random-<seed>.kst", or "<kind>-<seed>.kst"
// for a kind (toneKindName: "laser-7.kst"), with the seed that makes it. Names of different
// seeds or kinds never meet, and one name always holds the same tone.
std::filesystem::path randomToneName(std::uint64_t seed,
                                     std::optional<ToneKind> kind = std::nullopt);

// The name mutate gives a tone file in a folder: "<base's name without its extension>-mutate-
// <seed>.kst", or "mutate-<seed>.kst" for a base read from standard input. A mutation of a
// mutation so names each step it took.
std::filesystem::path mutatedToneName(const std::filesystem::path& base, std::uint64_t seed);

// The files `draws` write into `output`, in order, each named by `name` from its seed in a
// folder; none for standard output.
std::vector<std::filesystem::path> drawnToneFiles(
    const ToneDraws& draws, const Output& output,
    const std::function<std::filesystem::path(std::uint64_t seed)>& name);

// Writes `draws` tone files of randomTone over the start settings with no control locked, or of
// generateTone for draws.kind, as toneFileText writes them, into `output` (named by
// randomToneName in a folder). Gives the failures, in order.
std::vector<Failure> makeRandomTones(const ToneDraws& draws, const Output& output,
                                     const Progress& progress = {});

// Writes `draws` tone files of mutateTone over `base` with no control locked (each one step
// from the base), into `output` (named by mutatedToneName after `baseName` in a folder).
std::vector<Failure> makeMutatedTones(const ToneSettings& base,
                                      const std::filesystem::path& baseName, const ToneDraws& draws,
                                      const Output& output, const Progress& progress = {});

// Builds the pitch table of each WAV file of `inputs`, as the sequencer builds it from a source,
// into the folder `output.path`: with one input the 25 pitch files go there, with several into
// a folder per input named after it (without its extension).
std::vector<Failure> makePitchTables(std::span<const std::filesystem::path> inputs,
                                     const Output& output, const Progress& progress = {});

// What a pattern is rendered from: the tone a tone file makes, or a WAV file, as the sequencer's
// source.
struct RenderSource {
    enum class Kind { ToneSettings, Sound };
    Kind kind = Kind::ToneSettings;
    std::filesystem::path file;
};

// Renders each sequence file of `inputs` as the sequencer's Make renders it at the tempo
// `givenTempo`, or without one at the tempo the file keeps, or else at kDefaultTempo, over the
// pitch table built from `source` in a private temporary folder (removed afterwards), into
// `output` (".wav" after the input's name in a folder). `header` is needed for a tone file
// source. A source that cannot be used fails the whole batch: it is the one failure given.
std::vector<Failure> renderPatterns(std::span<const std::filesystem::path> inputs,
                                    const RenderSource& source,
                                    std::optional<std::string_view> givenTempo,
                                    const Output& output, const HeaderTemplate& header,
                                    const Progress& progress = {});

// A new folder of this process's own under the system's temporary folder ($TMPDIR or /tmp),
// removed with everything in it when this object ends, or when the process is interrupted
// (files::createTemporaryFolder); one that a process killed outright left is removed by the next.
class ScratchFolder {
public:
    static Result<ScratchFolder> create();
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

}  // namespace ksynth::cli
