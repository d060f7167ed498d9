/*
 * Turns the device's or the sequencer's position into the playhead's sample in the shown sound: a
 * tone follows the device's frames directly, while a render adds the frames of the sounding step
 * to that step's start from stepStart.
 */
#include "view/window/Playhead.h"

#include <algorithm>
#include <numeric>

namespace ksynth::view {

std::int64_t ShownPlayback::stepStart(std::size_t step) const {
    // A step past the last one gives the total: for lengths {100, 0, 50}, stepStart(2) is 100 and
    // stepStart(5) is 150.
    const std::size_t end = std::min(step, stepLengths.size());
    return std::accumulate(stepLengths.begin(),
                           stepLengths.begin() + static_cast<std::ptrdiff_t>(end), std::int64_t{0});
}

std::optional<std::int64_t> playheadSample(const ShownPlayback& shown, const PlayedPosition& device,
                                           const std::optional<StepSounding>& sounding) {
    if (shown.toneSound) {
        // A tone's playhead shows only while the device sounds that very play, and frames past its
        // length are held at the length.
        if (device.sound != *shown.toneSound || !device.sounding) return std::nullopt;
        return static_cast<std::int64_t>(std::min(device.frames, device.length));
    }
    if (!sounding || sounding->step < 0) return std::nullopt;
    const auto step = static_cast<std::size_t>(sounding->step);
    // With the lengths above, step 2 after 80 frames stands at 100 + min(80, 50) = 150.
    if (step >= shown.stepLengths.size() || shown.stepLengths[step] <= 0) return std::nullopt;
    return shown.stepStart(step) +
           std::min(static_cast<std::int64_t>(sounding->frames), shown.stepLengths[step]);
}

}  // namespace ksynth::view
