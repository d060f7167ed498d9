// The tone file loader. The input is a tone file's bytes. Every setting it loads is one the
// synthesizer window's controls can take, and a text holds no blanks around it. Settings whose
// texts a profile line can carry read back as they were, both when saved into the same bytes
// (as saving over the file does) and into a new file.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "synth/ToneFile.h"

namespace {

using namespace ksynth;

bool hasBlankAtAnEnd(const std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

void checkControlsCanTake(const ToneSettings& settings) {
    FUZZ_CHECK(std::find(kToneSampleRates.begin(), kToneSampleRates.end(), settings.SampleRate) !=
               kToneSampleRates.end());
    FUZZ_CHECK(settings.VfoDepth >= 0 && settings.VfoDepth <= 100);
    FUZZ_CHECK(settings.VfoPhase >= 0 && settings.VfoPhase <= 7);
    FUZZ_CHECK(settings.VcoDepth >= 0 && settings.VcoDepth <= 100);
    FUZZ_CHECK(settings.Attack >= 1 && settings.Attack <= 1000);
    FUZZ_CHECK(settings.Hold >= 1 && settings.Hold <= 4000);
    FUZZ_CHECK(settings.Release >= 1 && settings.Release <= 2000);
    for (const std::string* text :
         {&settings.BaseFreq, &settings.VfoFreq, &settings.VcoFreq, &settings.Volume}) {
        FUZZ_CHECK(!hasBlankAtAnEnd(*text));
    }
}

bool everyTextFitsALine(const ToneSettings& settings) {
    return !profileLineProblem(settings.BaseFreq) && !profileLineProblem(settings.VfoFreq) &&
           !profileLineProblem(settings.VcoFreq) && !profileLineProblem(settings.Volume);
}

bool readsBack(const ProfileText& file, const ToneSettings& settings) {
    const std::optional<ToneSettings> reloaded = parseToneSettings(file.bytes());
    return reloaded && *reloaded == settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ToneSettings> loaded = parseToneSettings(bytes);
    if (!loaded) return 0;
    checkControlsCanTake(*loaded);
    if (!everyTextFitsALine(*loaded)) return 0;

    ProfileText savedOver{bytes};
    writeToneSettings(savedOver, *loaded);
    FUZZ_CHECK(readsBack(savedOver, *loaded));

    ProfileText savedNew;
    writeToneSettings(savedNew, *loaded);
    FUZZ_CHECK(readsBack(savedNew, *loaded));
    return 0;
}
