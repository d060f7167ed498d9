#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// What the fuzz targets share. Each target is one LLVMFuzzerTestOneInput: libFuzzer calls it
// with generated inputs (./fuzz), and the replay calls it with every file of the target's
// corpus and kept crashes (./test). A property that does not hold stops the process, which
// both take for a failure.
namespace ksynth::fuzz {

// Reports the property `what` (at `file`:`line`) as broken and aborts.
[[noreturn]] void fail(const char* what, const char* file, int line);

// Splits an input into fields at NUL bytes, one field at a time.
class Fields {
public:
    explicit Fields(std::span<const std::uint8_t> input)
        : m_rest(reinterpret_cast<const char*>(input.data()), input.size()) {}

    // The bytes up to the next NUL, which is skipped; all that is left when there is none.
    std::string_view next();
    // All that is left.
    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// A folder of this process's own for targets whose readers take files, removed at exit. In
// /dev/shm where it can be, so that writing an input costs no disk.
const std::filesystem::path& scratchFolder();

// Replaces the file at `path` with `bytes`; aborts when it cannot.
void writeInput(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace ksynth::fuzz

// Checks a property of the code under test; a failure aborts with the condition's text.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::ksynth::fuzz::fail(#condition, __FILE__, __LINE__))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
