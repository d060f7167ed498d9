#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace ksynth::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the
// end of the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

void writeBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readAll(const std::filesystem::path& path);

// A canonical 44-byte header of an 8-bit mono PCM file at `rate`, with true sizes for
// `sampleCount` samples.
std::vector<std::uint8_t> canonicalHeader(std::uint32_t rate, std::uint32_t sampleCount);

// `count` distinct-looking samples (3, 10, 17, ... wrapping at 256) for fixtures.
std::vector<std::uint8_t> ramp(std::size_t count);

// A complete 8-bit mono WAV file holding `samples`.
std::vector<std::uint8_t> wavFile(std::uint32_t rate, std::span<const std::uint8_t> samples);

}  // namespace ksynth::testing
