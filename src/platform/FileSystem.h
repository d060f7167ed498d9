#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/Result.h"

// File operations the whole program shares. Every write replaces its target whole and
// atomically: a failure leaves the previous file as it was.
namespace ksynth::files {

// Writes `parts` one after the other into a temporary file beside `path`, flushes it to disk
// and renames it over `path`. On failure the temporary file is removed and `path` is untouched.
// A read-only `path` is refused, although the rename itself would replace it.
Status writeFileAtomically(const std::filesystem::path& path,
                           std::initializer_list<std::span<const std::uint8_t>> parts);

// Creates `folder` (and missing parents) unless it exists as a folder.
Status ensureFolder(const std::filesystem::path& folder);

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
