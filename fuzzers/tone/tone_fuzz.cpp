// The tone file loader and the finder of a tone in pasted text. The input is a tone file's
// bytes, or a clipboard's text. Every setting either loads is one the synthesizer window's
// controls can take, and a text holds no blanks around it. Settings whose texts a profile line
// can carry read back as they were, both when saved into the same bytes (as saving over the
// file does) and into a new file, and are found again in the text a copy makes, pasted with
// words around it. The finder reads a tone file as the loader does, unless the file holds what
// a pasted text may add (quotes, code fences, no-break or ideographic spaces).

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

bool mayHoldPastedForms(const std::string& bytes) {
    return bytes.find_first_of("`~>") != std::string::npos ||
           bytes.find("\xC2\xA0") != std::string::npos ||
           bytes.find("\xE3\x80\x80") != std::string::npos;
}

void checkFinder(const std::string& bytes, const std::optional<ToneSettings>& loaded) {
    const std::optional<ToneSettings> found = findToneSettings(bytes);
    if (found) checkControlsCanTake(*found);
    if (loaded && !mayHoldPastedForms(bytes)) FUZZ_CHECK(found == loaded);
    if (!loaded || !everyTextFitsALine(*loaded)) return;
    const std::string copied = toneFileText(*loaded);
    FUZZ_CHECK(findToneSettings("Try this:\r\n" + copied + "Volume=1?\n") == loaded);
    std::string quoted = "> " + copied;
    for (std::size_t at = quoted.find('\n'); at + 1 < quoted.size();
         at = quoted.find('\n', at + 1)) {
        quoted.insert(at + 1, "> ");
    }
    FUZZ_CHECK(findToneSettings("```\n" + quoted + "```\nHold=1\n") == loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ToneSettings> loaded = parseToneSettings(bytes);
    checkFinder(bytes, loaded);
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
