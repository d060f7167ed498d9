#include "MakeWav.h"

namespace ksynth {

Status makewav(const ToneParameters& parameters, MakeContext& context) {
    if (auto problem = toneParameterProblem(parameters)) return Error{*problem};
    context.runPendingMessages();
    std::vector<std::uint8_t> samples = SynthesizeTone(parameters);
    // The player may still hold the file that is about to be replaced.
    context.player.play("");
    Status written =
        WriteToneFile(context.header, samples, parameters.SampleRate, context.toneFile);
    if (!written) return written;
    context.runPendingMessages();
    context.player.play(context.toneFile);
    return success();
}

}  // namespace ksynth
