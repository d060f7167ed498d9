#pragma once

#include <cstdint>
#include <string>

#include "platform/SoundPlayer.h"

namespace ksynth {

// The sound player over SDL2's audio subsystem. SDL audio starts on the first play() and stops
// when the player is destroyed. Each sound is queued in its own format on a device opened for
// that format, so the bytes reach the device unchanged; the device stays open for the next sound
// of the same format. When no device opens, play() stays silent and tries again at most once a
// second. Use from one thread only.
class SdlSoundPlayer final : public SoundPlayer {
public:
    SdlSoundPlayer() = default;
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Cuts off the sound in progress and starts the WAV file at `path` (full, or relative to the
    // working directory) in the background; "" only stops. Returns once the sound is queued.
    void play(const std::string& path) override;

private:
    // The sample layout a device was opened for.
    struct Format {
        int rate = 0;                  // frames per second
        std::uint16_t sampleType = 0;  // an SDL_AudioFormat
        std::uint8_t channels = 0;
        bool operator==(const Format&) const = default;
    };

    bool startAudio();
    void stop();
    void closeDevice();

    bool m_audioStarted = false;
    bool m_audioFailed = false;
    std::uint32_t m_device = 0;  // SDL_AudioDeviceID; 0 when none is open
    Format m_deviceFormat;
    std::uint64_t m_nextOpenAttempt = 0;  // SDL ticks, ms
};

}  // namespace ksynth
