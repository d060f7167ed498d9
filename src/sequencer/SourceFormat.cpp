/*
 * Reads the 16 header bytes from offset 20 and accepts only PCM, one channel, 8 bits per sample; a
 * read failure returns its own error.
 */
#include "SourceFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/FileSystem.h"
#include "text/Translation.h"

namespace ksynth {

Status checkSourceFormat(const std::filesystem::path& path) {
    // From the format code to the bits per sample.
    constexpr std::uint64_t kFieldsOffset = 20;
    constexpr std::size_t kFieldsSize = 16;
    auto fields = files::readBytes(path, kFieldsOffset, kFieldsSize);
    if (!fields) return fields.error();
    const std::vector<std::uint8_t>& bytes = *fields;
    // Joins two bytes little-endian; offset 14 in this slice is file byte 34, the bits per sample.
    auto field = [&bytes](std::size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    constexpr int kPcm = 1;
    // The size test comes first, so a short file is refused before any field indexes past its
    // bytes.
    if (bytes.size() < kFieldsSize || field(0) != kPcm || field(2) != 1 || field(14) != 8) {
        return Error{text::translated("Only 8-bit mono WAV files can be used.")};
    }
    return success();
}

}  // namespace ksynth
