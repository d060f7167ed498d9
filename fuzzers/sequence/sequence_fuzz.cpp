// The sequence file loader. The input is a sequence file's text. A text it takes gives steps
// that the window's controls can take, and saving the loaded pattern into the same text and
// loading it again gives the same pattern, but for lengths whose plain decimal text is longer
// than a reader takes (numbers of 256 digits and more, or that small): those read back as their
// first 255 bytes, as every value does. A text it refuses would have given no step at all, and
// saving a pattern into it makes it a sequence file.

#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "sequencer/SequenceFile.h"
#include "text/NumberText.h"

namespace {

using namespace ksynth;

// What loading gives for a pattern that was saved: the same steps, each length cut as a reader
// cuts every value.
bool readsBackAsSaved(const Pattern& reloaded, const Pattern& saved) {
    for (int i = 0; i < kStepCount; ++i) {
        const std::string cut = saved[i].length.substr(0, kProfileValueLimit);
        if (reloaded[i].pitch != saved[i].pitch || reloaded[i].enabled != saved[i].enabled ||
            reloaded[i].length != text::plainDecimal(text::leadingNumber(cut))) {
            return false;
        }
    }
    return true;
}

bool holdsNoStep(const Pattern& pattern) {
    for (const Step& step : pattern) {
        if (step.pitch != 0 || step.length != "0" || step.enabled != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ProfileText file{bytes};
    const std::optional<Pattern> parsed = parseSequence(bytes);
    const Pattern loaded = readPattern(file);
    if (!parsed) {
        FUZZ_CHECK(size > kMaxSequenceFileSize || holdsNoStep(loaded));
    } else {
        FUZZ_CHECK(size <= kMaxSequenceFileSize);
        for (int i = 0; i < kStepCount; ++i) {
            const Step& step = (*parsed)[i];
            FUZZ_CHECK(step.pitch == loaded[i].pitch && step.length == loaded[i].length &&
                       step.enabled == loaded[i].enabled);
            FUZZ_CHECK(step.pitch >= kLowestPitch && step.pitch <= kHighestPitch);
            FUZZ_CHECK(step.enabled >= 0 && step.enabled <= 2);
            // A length is plain decimal text, which reads back as itself.
            FUZZ_CHECK(text::plainDecimal(text::leadingNumber(step.length)) == step.length);
            FUZZ_CHECK(!profileLineProblem(step.length));
        }
    }

    ProfileText saved = file;
    writePattern(saved, loaded);
    const std::optional<Pattern> reloaded = parseSequence(saved.bytes());
    FUZZ_CHECK(reloaded || saved.bytes().size() > kMaxSequenceFileSize);
    FUZZ_CHECK(readsBackAsSaved(readPattern(saved), loaded));
    return 0;
}
