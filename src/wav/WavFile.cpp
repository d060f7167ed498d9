/*
 * Reads and writes WAV files at the byte level. Tone files are built from a checked 8-bit mono PCM
 * header template that is patched with the data sizes and the sample rate. Headers of other files
 * are found by searching the leading bytes for the "data" tag; the rate and the samples are then
 * read against that header, with length checks. A caller reads the header first and passes it on
 * to readWavSampleRate or readWavSamples. Failures are Errors with a translated message followed
 * by the file's display path.
 */
#include "WavFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/FileSystem.h"
#include "text/Translation.h"

namespace ksynth {
namespace {

using text::translated;

// The bounds check makes a tag that would run past the end simply not match.
bool hasTag(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
    return offset + tag.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, tag.data(), tag.size()) == 0;
}

std::uint16_t readLittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Low byte first: the bytes 0x44, 0xAC give 0xAC44.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

Error brokenHeader(const std::filesystem::path& path) {
    return Error{translated("Cannot read the header of the WAV file.") + "\n" +
                 files::displayPath(path)};
}

Error brokenDataLength(const std::filesystem::path& path) {
    return Error{translated("The data length of the WAV file is not valid.") + "\n" +
                 files::displayPath(path)};
}

// Each byte is widened to 32 bits before shifting, so the shift by 24 stays within an unsigned
// type.
std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void writeLittleEndian32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    // Low byte first: 22050 (0x5622) is written as 0x22, 0x56, 0, 0.
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

Result<HeaderTemplate> loadHeaderTemplate(const std::filesystem::path& path,
                                          TemplateProblem* problem) {
    // The kind of problem is reported only to a caller that passed a place for it.
    auto fail = [&](TemplateProblem kind, std::string message) -> Result<HeaderTemplate> {
        if (problem) *problem = kind;
        return Error{std::move(message)};
    };
    // A missing template is told apart from one that is there but unusable.
    if (!files::exists(path)) {
        return fail(TemplateProblem::Missing, translated("whead.dat is missing."));
    }
    // A file shorter than the template yields fewer bytes, which parsing then refuses.
    auto bytes = files::readBytes(path, 0, kCanonicalHeaderSize);
    if (!bytes) return fail(TemplateProblem::Invalid, bytes.error().message);
    std::optional<HeaderTemplate> header = parseHeaderTemplate(*bytes);
    if (!header) {
        return fail(TemplateProblem::Invalid,
                    translated("whead.dat is not the header of an 8-bit mono WAV file."));
    }
    return *header;
}

std::optional<HeaderTemplate> parseHeaderTemplate(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kCanonicalHeaderSize) return std::nullopt;
    const std::span<const std::uint8_t> fields = bytes.first(kCanonicalHeaderSize);
    // Tags RIFF, WAVE, "fmt " and "data" in place; a 16-byte format chunk; format 1 (PCM); one
    // channel; upper halves of the rate and byte-rate fields zero; block alignment 1; 8 bits.
    const bool canonical =
        hasTag(fields, 0, "RIFF") && hasTag(fields, 8, "WAVE") && hasTag(fields, 12, "fmt ") &&
        readLittleEndian32(fields, 16) == 16 && readLittleEndian16(fields, 20) == 1 &&
        readLittleEndian16(fields, 22) == 1 && readLittleEndian16(fields, 26) == 0 &&
        readLittleEndian16(fields, 30) == 0 && readLittleEndian16(fields, 32) == 1 &&
        readLittleEndian16(fields, 34) == 8 && hasTag(fields, 36, "data");
    if (!canonical) return std::nullopt;
    HeaderTemplate header{};
    // The template is kept byte for byte; writeToneFile patches the sizes and the rate later.
    std::copy(fields.begin(), fields.end(), header.begin());
    return header;
}

Status writeToneFile(HeaderTemplate& header, std::span<const std::uint8_t> samples,
                     std::int32_t sampleRate, const std::filesystem::path& toneFile) {
    // Each tone is written through this same header, so its sizes are set again for every file.
    setWavSizes(header, static_cast<std::uint32_t>(samples.size()));
    // Only the two low bytes of the rate and byte-rate fields are written; the template's upper
    // bytes are zero. For 8-bit mono the byte rate equals the sample rate: 22050 gives low 34,
    // high 86.
    const auto low = static_cast<std::uint8_t>(sampleRate % 256);
    const auto high = static_cast<std::uint8_t>(sampleRate / 256);
    header[24] = low;
    header[25] = high;
    header[28] = low;
    header[29] = high;
    // A bare name lies in the working folder, which exists.
    if (toneFile.has_parent_path()) {
        if (Status folder = files::ensureFolder(toneFile.parent_path()); !folder) return folder;
    }
    // The header and the samples go out together as one file, replacing any file at that path.
    return files::writeFileAtomically(toneFile, {header, samples});
}

Result<WavHeader> readWavHeader(const std::filesystem::path& path) {
    // The longest header fits in one read: the search window and the size field after it.
    auto leading = files::readBytes(path, 0, kLongestHeader);
    if (!leading) return leading.error();
    std::optional<WavHeader> header = parseWavHeader(*leading);
    // No "data" tag within the search window means the header cannot be read.
    if (!header) return brokenHeader(path);
    return std::move(*header);
}

Result<WavHeader> readWavHeader(const files::InputFile& file) {
    // Only the bytes actually read are parsed, so a short file is not taken as trailing zeros.
    std::array<std::uint8_t, kLongestHeader> leading{};
    Result<std::size_t> got = file.readAt(0, leading);
    if (!got) return got.error();
    std::optional<WavHeader> header = parseWavHeader(std::span(leading).first(*got));
    if (!header) return brokenHeader(file.path());
    return std::move(*header);
}

std::optional<WavHeader> parseWavHeader(std::span<const std::uint8_t> leading) {
    // The tag is only looked for within the first kHeaderSearchSize bytes.
    const std::span<const std::uint8_t> window =
        leading.first(std::min(leading.size(), kHeaderSearchSize));
    static constexpr std::string_view tag = "data";
    auto found = std::search(window.begin(), window.end(), tag.begin(), tag.end());
    if (found == window.end()) return std::nullopt;
    std::size_t tagOffset = static_cast<std::size_t>(found - window.begin());
    if (tagOffset % 2 == 1) ++tagOffset;                      // chunks begin at even offsets
    // The tag must be followed by its 4-byte length.
    if (leading.size() < tagOffset + 8) return std::nullopt;  // the file ends inside the header
    WavHeader header;
    // The header keeps every byte up to the end of the data length field, so its size is the
    // offset where the samples begin.
    header.Bytes.assign(leading.begin(),
                        leading.begin() + static_cast<std::ptrdiff_t>(tagOffset + 8));
    header.DataLength = readLittleEndian32(header.Bytes, tagOffset + 4);
    return header;
}

std::optional<WavFormat> parseWavFormat(const WavHeader& header) {
    constexpr std::size_t kFormatEnd = 36;
    // The format needs the first 36 bytes with "fmt " at offset 12; it reads the 16-bit fields at
    // 20, 22 and 34, in that order.
    if (header.Bytes.size() < kFormatEnd || !hasTag(header.Bytes, 12, "fmt ")) {
        return std::nullopt;
    }
    return WavFormat{readLittleEndian16(header.Bytes, 20), readLittleEndian16(header.Bytes, 22),
                     readLittleEndian16(header.Bytes, 34)};
}

bool dataLengthFits(const WavHeader& header, std::uint64_t fileLength) {
    const std::uint64_t offset = header.Bytes.size();
    // A file no longer than its header leaves 0 bytes, so the unsigned subtraction cannot wrap.
    const std::uint64_t available = fileLength > offset ? fileLength - offset : 0;
    // Up to kMaxMissingSampleBytes beyond the file's end are accepted; readWavSamples leaves them
    // as zeros.
    return header.DataLength <= available + kMaxMissingSampleBytes;
}

bool sampleRateFits(std::uint32_t rate) {
    return rate >= 1 && rate <= kMaxSampleRate;
}

Result<std::uint32_t> readWavSampleRate(const std::filesystem::path& path,
                                        const WavHeader& header) {
    std::uint32_t rate;
    // The rate is taken from the header's bytes when they reach the field, which they do in any
    // header with the field before "data".
    if (header.Bytes.size() >= kSampleRateOffset + 4) {
        rate = readLittleEndian32(header.Bytes, kSampleRateOffset);
    } else {
        // A header that ends before the rate field: the field's bytes are whatever follows.
        auto bytes = files::readBytes(path, kSampleRateOffset, 4);
        if (!bytes) return bytes.error();
        // Fewer than 4 bytes means the file ends before the rate field.
        if (bytes->size() < 4) return brokenHeader(path);
        rate = readLittleEndian32(*bytes, 0);
    }
    if (!sampleRateFits(rate)) {
        return Error{translated("The sample rate of the WAV file (%1) is not valid. A sound can "
                                "have a rate from 1 to %2.",
                                rate, kMaxSampleRate) +
                     "\n" + files::displayPath(path)};
    }
    return rate;
}

Result<std::vector<std::uint8_t>> readWavSamples(const std::filesystem::path& path,
                                                 const WavHeader& header) {
    Result<files::InputFile> file = files::InputFile::open(path);
    if (!file) return file.error();
    return readWavSamples(*file, header);
}

Result<std::vector<std::uint8_t>> readWavSamples(const files::InputFile& file,
                                                 const WavHeader& header) {
    if (!dataLengthFits(header, file.length())) return brokenDataLength(file.path());
    // A file that ends early reads as zeros: what the read does not reach stays 0.
    std::vector<std::uint8_t> samples(header.DataLength, 0);
    Result<std::size_t> got = file.readAt(header.Bytes.size(), samples);
    if (!got) return got.error();
    return samples;
}

void setWavSizes(std::span<std::uint8_t> headerBytes, std::uint32_t sampleCount) {
    const auto length = static_cast<std::uint32_t>(headerBytes.size());
    // The RIFF size counts everything after its own 8 bytes: a 44-byte header with 4000 samples
    // gives 44 - 8 + 4000 = 4036. The data length is the header's last 4 bytes, where
    // parseWavHeader ends it.
    writeLittleEndian32(headerBytes, 4, length - 8 + sampleCount);
    writeLittleEndian32(headerBytes, headerBytes.size() - 4, sampleCount);
}

Status writeWavFile(const std::filesystem::path& path, std::span<const std::uint8_t> headerBytes,
                    std::span<const std::uint8_t> samples) {
    return files::writeFileAtomically(path, {headerBytes, samples});
}

}  // namespace ksynth
