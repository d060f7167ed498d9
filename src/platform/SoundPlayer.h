#pragma once

#include <string>

namespace ksynth {

// The program's one way to make sound. play() returns at once and the file sounds in the
// background; a new call cuts off the sound in progress; an empty path only stops it. The path
// may name any PCM WAV file (8 or 16 bits, mono or stereo, any rate) whatever its extension. A
// missing or unplayable file, or a machine without a sound device, gives silence and no
// message.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const std::string& path) = 0;
};

}  // namespace ksynth
