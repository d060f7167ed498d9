/*
 * Implements fixture helpers for tests. A uniquely named temporary folder is made by retrying
 * random names and is removed with forced permissions. Files are read and written as raw bytes.
 * Canonical 8-bit mono WAV data is built, where wavFile is canonicalHeader sized for the samples
 * followed by those samples.
 */
#include "TemporaryFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace ksynth::testing {

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("ksynth-test-" + std::to_string(random()));
        // create_directory returns false when the name exists, so a taken name just tries another;
        // after 100 clashes the constructor throws.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // Read-only folders made by a test would stop the removal.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, error)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
    }
    // The folder itself may have been made read-only too.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

void writeBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failure to open and a short write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty vector without error.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    // Little-endian, as RIFF stores its numbers: 22050 (0x5622) becomes the bytes 0x22, 0x56, 0,
    // 0.
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}
}  // namespace

std::vector<std::uint8_t> canonicalHeader(std::uint32_t rate, std::uint32_t sampleCount) {
    std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W', 'A', 'V',
                                        'E', 'f', 'm', 't', ' ', 16,  0,   0, 0,   1,   0,
                                        1,   0,   0,   0,   0,   0,   0,   0, 0,   0,   1,
                                        0,   8,   0,   'd', 'a', 't', 'a', 0, 0,   0,   0};
    // The RIFF size counts everything after its own 8 bytes: the other 36 header bytes plus the
    // data.
    put32(header, 4, 36 + sampleCount);
    put32(header, 24, rate);
    // With one byte per frame, the byte rate equals the sample rate.
    put32(header, 28, rate);
    put32(header, 40, sampleCount);
    return header;
}

std::vector<std::uint8_t> ramp(std::size_t count) {
    std::vector<std::uint8_t> samples(count);
    // The cast wraps at 256, and since 7 is odd the first 256 values all differ.
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return samples;
}

std::vector<std::uint8_t> wavFile(std::uint32_t rate, std::span<const std::uint8_t> samples) {
    std::vector<std::uint8_t> file =
        canonicalHeader(rate, static_cast<std::uint32_t>(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

}  // namespace ksynth::testing
