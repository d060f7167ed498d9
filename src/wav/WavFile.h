#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/Result.h"

// The 8-bit WAV files every part of the program reads and writes. All numbers in them are
// little-endian; samples are unsigned bytes, one channel, 128 is silence.
namespace ksynth {

inline constexpr std::size_t kCanonicalHeaderSize = 44;
// Readers look for the "data" tag only within this many leading bytes.
inline constexpr std::size_t kHeaderSearchSize = 74;
// A header may claim at most this many sample bytes beyond the end of its file; they read as
// zeros. A larger claim (a streaming writer's 0xFFFFFFFF, a broken file) is refused.
inline constexpr std::uint64_t kMaxMissingSampleBytes = 1u << 20;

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
Result<HeaderTemplate> loadHeaderTemplate(const std::filesystem::path& path,
                                          TemplateProblem* problem = nullptr);

// Writes the tone file: patches `header` in place (sizes for the samples, the sample rate in
// bytes 24-25 and 28-29), creates `toneFile`'s folder when missing (a bare name lies in the
// working folder) and replaces `toneFile` atomically with the header followed by the samples.
Status writeToneFile(HeaderTemplate& header, std::span<const std::uint8_t> samples,
                     std::int32_t sampleRate, const std::filesystem::path& toneFile);

// Reads the header of a WAV file: finds the first "data" tag in its first 74 bytes (an odd
// offset q counts as q + 1) and takes the bytes up to the end of the data size field.
// Refuses a file without the tag there and a file that ends inside the header.
Result<WavHeader> readWavHeader(const std::filesystem::path& path);

// Reads exactly header.DataLength sample bytes from `path`, starting right after the header.
// Bytes the file lacks (it ends early) are 0, up to kMaxMissingSampleBytes of them; a header
// claiming more than that beyond the file's end is refused.
Result<std::vector<std::uint8_t>> readWavSamples(const std::filesystem::path& path,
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
