#include "MakeTone.h"

#include "text/Translation.h"

namespace ksynth {
namespace {

// Lets pending messages run once; false when the program ended meanwhile.
bool letMessagesRun(MakeContext& context) {
    context.runPendingMessages();
    return !(context.programEnding && context.programEnding());
}

// Made when it happens, in the language of that moment.
Error ended() {
    return Error{text::translated("Making the sound was stopped, as the program is ending.")};
}

}  // namespace

Status makeAndPlayTone(const ToneParameters& parameters, MakeContext& context) {
    if (auto problem = toneParameterProblem(parameters)) return Error{*problem};
    if (!letMessagesRun(context)) return ended();
    std::vector<std::uint8_t> samples = synthesizeTone(parameters);
    // The player may still hold the file that is about to be replaced.
    context.player.play("");
    Status written =
        writeToneFile(context.header, samples, parameters.SampleRate, context.toneFile);
    if (!written) return written;
    if (!letMessagesRun(context)) return ended();
    context.player.play(context.toneFile);
    return success();
}

}  // namespace ksynth
