#pragma once

#include <functional>
#include <string>

#include "platform/Result.h"
#include "platform/SoundPlayer.h"
#include "synth/ToneEngine.h"
#include "wav/WavFile.h"

namespace ksynth {

// What a make needs besides the parameters.
struct MakeContext {
    SoundPlayer& player;
    HeaderTemplate& header;                    // patched at every make
    std::string toneFile;                      // full path of WavData/Kosc.wav
    std::function<void()> runPendingMessages;  // one pass of the message loop
    std::function<bool()> programEnding;       // true once the program is ending; none: never
};

// The whole make: lets pending window messages run (so the busy sign paints), computes the
// tone, stops any sound, writes the tone file, lets messages run again and starts playing the
// tone file; returns once playback has started. Refuses parameters the engine cannot make
// (nothing is written or played then) and reports a tone file that cannot be written (the
// previous one stays whole and nothing is played). When the program ends during one of its
// message passes, it stops right after that pass and reports so.
Status makeAndPlayTone(const ToneParameters& parameters, MakeContext& context);

}  // namespace ksynth
