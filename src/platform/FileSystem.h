#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "platform/Result.h"

// File operations the whole program shares. Every write replaces its target whole and
// atomically: a failure leaves the previous file as it was.
namespace ksynth::files {

// Where a producer appends the bytes of a file being written, in order.
class ByteSink {
public:
    // Appends `bytes`; the sink keeps no reference to them, and a producer keeps them bounded.
    // After a failure every further append fails too; the producer returns the failure it was
    // given.
    virtual Status append(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Makes a file's bytes by appending them to the sink in bounded chunks; an error stops the write.
using Producer = std::function<Status(ByteSink&)>;

// Writes the bytes `produce` appends into a temporary file beside `path`, flushes it to disk
// and renames it over `path`, so memory stays bounded whatever the file's length. When
// `produce` fails, or a write does (a full disk, a file too large), the temporary file is
// removed, `path` is untouched and the first failure is returned. A folder or a read-only file
// at `path` is refused before `produce` runs, although the rename itself would replace the file.
Status writeFileAtomically(const std::filesystem::path& path, const Producer& produce);

// Writes `parts` one after the other, as above.
Status writeFileAtomically(const std::filesystem::path& path,
                           std::initializer_list<std::span<const std::uint8_t>> parts);

// Creates `folder` (and missing parents) unless it exists as a folder.
Status ensureFolder(const std::filesystem::path& folder);

// A file open for reading, closed when this object ends.
class InputFile {
public:
    // Opens `path`; refuses a missing file. Reading a folder fails.
    static Result<InputFile> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    // Reads bytes from `offset` on into `buffer`; returns how many, fewer than its size only
    // where the file ends.
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

private:
    InputFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    std::filesystem::path m_path;
    int m_fd = -1;
};

// Up to `count` bytes of `path` from `offset` on; fewer when the file ends first.
Result<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& path, std::uint64_t offset,
                                            std::size_t count);

// The whole file.
Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

// The file's length in bytes.
Result<std::uint64_t> fileLength(const std::filesystem::path& path);

// Whether a regular file (or a link to one) exists at `path`.
bool isFile(const std::filesystem::path& path);

}  // namespace ksynth::files
