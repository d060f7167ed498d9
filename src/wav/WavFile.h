#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/Result.h"

namespace ksynth::files {
class InputFile;
}  // namespace ksynth::files

// The 8-bit WAV files every part of the program reads and writes. All numbers in them are
// little-endian; samples are unsigned bytes, one channel, 128 is silence.
namespace ksynth {

inline constexpr std::size_t kCanonicalHeaderSize = 44;
// Readers look for the "data" tag only within this many leading bytes.
inline constexpr std::size_t kHeaderSearchSize = 74;
// The longest header a reader finds: the tag at offset 70, its size field ending at 78.
inline constexpr std::size_t kLongestHeader = kHeaderSearchSize + 4;
// A header may claim at most this many sample bytes beyond the end of its file; they read as
// zeros. A larger claim (a streaming writer's 0xFFFFFFFF, a broken file) is refused.
inline constexpr std::uint64_t kMaxMissingSampleBytes = 1u << 20;
// The sample rates (samples per second) of the files that hold sound: 1 to this. A rate of 0
// or above it is refused as not a sound, before anything is planned from it.
inline constexpr std::uint32_t kMaxSampleRate = 384000;
// The sample rate field: bytes 24-27 of the file, wherever its header ends.
inline constexpr std::size_t kSampleRateOffset = 24;

// The 44-byte header of the tone file, read once from whead.dat and patched at every make.
using HeaderTemplate = std::array<std::uint8_t, kCanonicalHeaderSize>;

// A header as read from an existing file: its bytes from offset 0 through the data chunk's
// size field (44 for the canonical layout, more with extra chunks), and that size field.
struct WavHeader {
    std::vector<std::uint8_t> Bytes;
    std::uint32_t DataLength = 0;
};

// Why loading the header template failed: the file is missing, or it is not the canonical
// 8-bit mono PCM header.
enum class TemplateProblem { Missing, Invalid };

// Reads the first 44 bytes of `path` and checks that they are the canonical header of an
// 8-bit mono PCM file (tags, format chunk size 16, format 1, one channel, block align 1,
// 8 bits, and zero high halves of the rate fields). The size and rate fields may hold anything.
// Missing only when nothing is at `path`; a file that cannot be read is Invalid, with the
// reader's message.
Result<HeaderTemplate> loadHeaderTemplate(const std::filesystem::path& path,
                                          TemplateProblem* problem = nullptr);

// The check of loadHeaderTemplate on a file's first bytes: the template, or nothing when
// `bytes` is shorter than 44 bytes or not the canonical header.
std::optional<HeaderTemplate> parseHeaderTemplate(std::span<const std::uint8_t> bytes);

// Writes the tone file: patches `header` in place (sizes for the samples, the sample rate in
// bytes 24-25 and 28-29), creates `toneFile`'s folder when missing (a bare name lies in the
// working folder) and replaces `toneFile` atomically with the header followed by the samples.
Status writeToneFile(HeaderTemplate& header, std::span<const std::uint8_t> samples,
                     std::int32_t sampleRate, const std::filesystem::path& toneFile);

// Reads the header of a WAV file: finds the first "data" tag in its first 74 bytes (an odd
// offset q counts as q + 1) and takes the bytes up to the end of the data size field.
// Refuses a file without the tag there and a file that ends inside the header.
Result<WavHeader> readWavHeader(const std::filesystem::path& path);

// readWavHeader on a file already open: one read of its first bytes.
Result<WavHeader> readWavHeader(const files::InputFile& file);

// The header readWavHeader finds in a file whose first bytes are `leading` (its first
// kLongestHeader bytes, or the whole of a shorter file); nothing when it refuses them.
std::optional<WavHeader> parseWavHeader(std::span<const std::uint8_t> leading);

// The format fields of a WAV file whose "fmt " chunk comes first, at offset 12, as the canonical
// header has it: format code (bytes 20-21, 1 for PCM), channels (22-23) and bits per sample
// (34-35).
struct WavFormat {
    std::uint16_t FormatCode = 0;
    std::uint16_t Channels = 0;
    std::uint16_t BitsPerSample = 0;
};
inline constexpr std::uint16_t kPcmFormat = 1;

// The format fields of `header` (readWavHeader's); nothing when the header has no "fmt " tag at
// offset 12 or ends before byte 36.
std::optional<WavFormat> parseWavFormat(const WavHeader& header);

// Whether the data length `header` states is one readWavSamples takes from a file of
// `fileLength` bytes: at most kMaxMissingSampleBytes beyond the file's end.
bool dataLengthFits(const WavHeader& header, std::uint64_t fileLength);

// The sample rate of the WAV file at `path` whose header is `header`: bytes 24-27 of the file.
// Refuses a file that ends before them and a rate of 0 or above kMaxSampleRate.
Result<std::uint32_t> readWavSampleRate(const std::filesystem::path& path, const WavHeader& header);

// The message for a WAV file at `path` whose header cannot be read.
Error brokenHeader(const std::filesystem::path& path);

// The message for a WAV file at `path` whose data length is broken (see dataLengthFits).
Error brokenDataLength(const std::filesystem::path& path);

// Whether `rate` (samples per second) is one a sound may have: 1 to kMaxSampleRate.
bool sampleRateFits(std::uint32_t rate);

// Reads exactly header.DataLength sample bytes from `path`, starting right after the header.
// Bytes the file lacks (it ends early) are 0, up to kMaxMissingSampleBytes of them; a header
// claiming more than that beyond the file's end is refused (dataLengthFits).
Result<std::vector<std::uint8_t>> readWavSamples(const std::filesystem::path& path,
                                                 const WavHeader& header);

// readWavSamples on a file already open, taking its length from when it was opened.
Result<std::vector<std::uint8_t>> readWavSamples(const files::InputFile& file,
                                                 const WavHeader& header);

// Sets the two size fields of `headerBytes` for `sampleCount` sample bytes following it: the
// RIFF size (bytes 4-7) to length - 8 + sampleCount and the last four bytes to sampleCount.
// The header must be at least 8 bytes long.
void setWavSizes(std::span<std::uint8_t> headerBytes, std::uint32_t sampleCount);

// Replaces `path` atomically with the header bytes followed by the sample bytes. Callers set
// the sizes with setWavSizes first.
Status writeWavFile(const std::filesystem::path& path, std::span<const std::uint8_t> headerBytes,
                    std::span<const std::uint8_t> samples);

// Little-endian helpers shared by the readers and writers.
std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset);
void writeLittleEndian32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

}  // namespace ksynth
