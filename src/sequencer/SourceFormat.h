#pragma once

#include <filesystem>

#include "platform/Result.h"

namespace ksynth {

// Whether the sequencer takes the file at `path` as the source of its pitch table: the low byte
// of its format code (byte 20, counted from 0) must be 1, PCM; a file shorter than 21 bytes has
// none. Refuses a file that cannot be read, naming it, and any other file with the message the
// sequencer window shows for it.
Status checkSourceFormat(const std::filesystem::path& path);

}  // namespace ksynth
