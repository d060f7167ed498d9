#pragma once

#include <filesystem>

#include "platform/Result.h"

namespace ksynth {

// Whether the sequencer takes the file at `path` as the source of its pitch table: 8-bit mono
// PCM, read from the fields of the canonical header (counted from 0, little-endian): format
// code (bytes 20-21) 1, channels (22-23) 1 and bits per sample (34-35) 8. A file shorter than
// 36 bytes has none. Every byte of a source becomes one sample, so a 16-bit or a stereo file
// would become noise. Refuses a file that cannot be read, naming it, and any other file with
// the message the sequencer window shows for it. The window's drop and the command line both
// ask here.
Status checkSourceFormat(const std::filesystem::path& path);

}  // namespace ksynth
