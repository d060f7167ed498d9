#include "WavFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/FileSystem.h"

namespace ksynth {
namespace {

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
    return offset + tag.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, tag.data(), tag.size()) == 0;
}

std::uint16_t readLittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

Error brokenHeader(const std::filesystem::path& path) {
    return Error{"WAV ファイルのヘッダーが読めません。\n" + path.string()};
}

}  // namespace

std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void writeLittleEndian32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

Result<HeaderTemplate> loadHeaderTemplate(const std::filesystem::path& path,
                                          TemplateProblem* problem) {
    auto fail = [&](TemplateProblem kind, std::string message) -> Result<HeaderTemplate> {
        if (problem) *problem = kind;
        return Error{std::move(message)};
    };
    if (!files::isFile(path)) return fail(TemplateProblem::Missing, "whead.dat がありません。");
    auto bytes = files::readBytes(path, 0, kCanonicalHeaderSize);
    const std::string invalid = "whead.dat が 8 ビットモノラルの WAV ヘッダーではありません。";
    if (!bytes || bytes->size() < kCanonicalHeaderSize) {
        return fail(TemplateProblem::Invalid, invalid);
    }
    std::span<const std::uint8_t> fields(*bytes);
    const bool canonical =
        hasTag(fields, 0, "RIFF") && hasTag(fields, 8, "WAVE") && hasTag(fields, 12, "fmt ") &&
        readLittleEndian32(fields, 16) == 16 && readLittleEndian16(fields, 20) == 1 &&
        readLittleEndian16(fields, 22) == 1 && readLittleEndian16(fields, 26) == 0 &&
        readLittleEndian16(fields, 30) == 0 && readLittleEndian16(fields, 32) == 1 &&
        readLittleEndian16(fields, 34) == 8 && hasTag(fields, 36, "data");
    if (!canonical) return fail(TemplateProblem::Invalid, invalid);
    HeaderTemplate header{};
    std::copy(fields.begin(), fields.end(), header.begin());
    return header;
}

Status writeToneFile(HeaderTemplate& header, std::span<const std::uint8_t> samples,
                     std::int32_t sampleRate, const std::filesystem::path& toneFile) {
    setWavSizes(header, static_cast<std::uint32_t>(samples.size()));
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
    return files::writeFileAtomically(toneFile, {header, samples});
}

Result<WavHeader> readWavHeader(const std::filesystem::path& path) {
    auto start = files::readBytes(path, 0, kHeaderSearchSize);
    if (!start) return start.error();
    std::span<const std::uint8_t> bytes(*start);
    static constexpr std::string_view tag = "data";
    auto found = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    if (found == bytes.end()) return brokenHeader(path);
    std::size_t tagOffset = static_cast<std::size_t>(found - bytes.begin());
    if (tagOffset % 2 == 1) ++tagOffset;  // chunks begin at even offsets

    auto headerBytes = files::readBytes(path, 0, tagOffset + 8);
    if (!headerBytes) return headerBytes.error();
    if (headerBytes->size() < tagOffset + 8) return brokenHeader(path);
    WavHeader header;
    header.Bytes = std::move(headerBytes).value();
    header.DataLength = readLittleEndian32(header.Bytes, tagOffset + 4);
    return header;
}

Result<std::vector<std::uint8_t>> readWavSamples(const std::filesystem::path& path,
                                                 const WavHeader& header) {
    auto length = files::fileLength(path);
    if (!length) return length.error();
    const std::uint64_t offset = header.Bytes.size();
    const std::uint64_t available = *length > offset ? *length - offset : 0;
    if (header.DataLength > available + kMaxMissingSampleBytes) {
        return Error{"WAV ファイルのデータの長さが正しくありません。\n" + path.string()};
    }
    auto present = files::readBytes(path, offset, header.DataLength);
    if (!present) return present.error();
    std::vector<std::uint8_t> samples = std::move(present).value();
    samples.resize(header.DataLength, 0);  // a file that ends early reads as zeros
    return samples;
}

void setWavSizes(std::span<std::uint8_t> headerBytes, std::uint32_t sampleCount) {
    const auto length = static_cast<std::uint32_t>(headerBytes.size());
    writeLittleEndian32(headerBytes, 4, length - 8 + sampleCount);
    writeLittleEndian32(headerBytes, headerBytes.size() - 4, sampleCount);
}

Status writeWavFile(const std::filesystem::path& path, std::span<const std::uint8_t> headerBytes,
                    std::span<const std::uint8_t> samples) {
    return files::writeFileAtomically(path, {headerBytes, samples});
}

}  // namespace ksynth
