#include "MakeTone.h"

namespace ksynth {
namespace {

// Lets pending messages run once; false when the program ended meanwhile.
bool letMessagesRun(MakeContext& context) {
    context.runPendingMessages();
    return !(context.programEnding && context.programEnding());
}

const Error kEnded{"プログラムの終了により、音の作成を中止しました。"};

}  // namespace

Status makeAndPlayTone(const ToneParameters& parameters, MakeContext& context) {
    if (auto problem = toneParameterProblem(parameters)) return Error{*problem};
    if (!letMessagesRun(context)) return kEnded;
    std::vector<std::uint8_t> samples = synthesizeTone(parameters);
    // The player may still hold the file that is about to be replaced.
    context.player.play("");
    Status written =
        writeToneFile(context.header, samples, parameters.SampleRate, context.toneFile);
    if (!written) return written;
    if (!letMessagesRun(context)) return kEnded;
    context.player.play(context.toneFile);
    return success();
}

}  // namespace ksynth
