#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/SoundPlayer.h"

namespace ksynth {

// The SDL functions the player calls, from the loaded library.
struct SdlFunctions;

// The file name of the SDL2 library the player loads.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// What the device plays, read by SDL's audio thread.
struct DeviceFeed;

// The sound player over SDL2's audio subsystem. The SDL library is loaded when audio starts, not
// with the program, so that a start-up that plays nothing does not pay for loading it and the
// many libraries it needs. SDL audio starts on the first play, or earlier in the background
// after prepare(), and stops when the player is destroyed. Each sound plays in its own format on
// a device opened for that format, so its bytes reach the device unchanged; the device stays
// open for the next sound of the same format. The device's callback only copies bytes made
// before (a file's, or a stream's ready samples) and silence. When the library does not load,
// every play stays silent; when no device opens, it stays silent and tries again at most once a
// second. Use from one thread only.
class SdlSoundPlayer final : public SoundPlayer {
public:
    // `library`: the SDL2 library's file name, looked up as dlopen does.
    explicit SdlSoundPlayer(std::string library = kSdlLibrary);
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    // Starts loading the library and starting SDL audio on a thread of its own and returns at
    // once, so that the first play need not wait for them. Does nothing once audio has been
    // started or tried.
    void prepare();

    // Cuts off the sound in progress and starts the WAV file at `path` (full, or relative to the
    // working directory) in the background; "" only stops. Returns once the sound is playing,
    // after waiting for a prepare() still at work.
    void play(const std::string& path) override;

    // Cuts off the sound in progress and starts `stream` in the background; null or empty only
    // stops. Returns once it is playing, after waiting for a prepare() still at work.
    void playStream(std::shared_ptr<const PcmStream> stream) override;

    // About 25 ms of sound: a cut-off takes effect only after the buffer already handed to the
    // device has played.
    std::size_t deviceBufferFrames(std::int32_t rate) const override;

    // The bytes the device's callback has taken, read under the device's lock.
    PlayedPosition playedPosition() const override;

private:
    // The sample layout a device was opened for.
    struct Format {
        int rate = 0;                  // frames per second
        std::uint16_t sampleType = 0;  // an SDL_AudioFormat
        std::uint8_t channels = 0;
        bool operator==(const Format&) const = default;
    };

    // The bytes the device plays and what keeps them: a decoded file or a stream.
    struct Sound {
        const std::uint8_t* bytes = nullptr;
        std::size_t length = 0;                   // bytes, whole frames
        std::shared_ptr<const PcmStream> stream;  // when the bytes are a stream's
        std::uint8_t* decodedFile = nullptr;      // when SDL_LoadWAV made them: SDL frees them
    };

    bool startAudio();
    // Loads the library and starts SDL audio; sets m_audioTried, and m_audioStarted on success.
    void startAudioNow();
    // Plays `sound` on a device opened for `format`, replacing the sound in progress.
    void start(const Format& format, Sound sound);
    // A device open for `format`, opened when needed; false when none opens (silence).
    bool openDeviceFor(const Format& format);
    // Makes `sound` the one the device plays; frees the one it replaces.
    void swapSound(Sound sound);
    void stop();
    void closeDevice();
    void release(Sound& sound);

    std::string m_libraryFile;
    // Set by startAudioNow, which runs either on the player's thread or on m_preparation; read
    // only after m_preparation has been joined.
    std::unique_ptr<const SdlFunctions> m_sdl;
    bool m_audioTried = false;
    bool m_audioStarted = false;
    std::thread m_preparation;
    std::uint32_t m_device = 0;  // SDL_AudioDeviceID; 0 when none is open
    Format m_deviceFormat;
    std::uint64_t m_nextOpenAttempt = 0;  // SDL ticks, ms
    // Read by the device's callback under the device lock; changed only under that lock.
    std::unique_ptr<DeviceFeed> m_feed;
    Sound m_sound;                      // what m_feed reads from
    std::uint64_t m_soundsStarted = 0;  // play and playStream calls
};

}  // namespace ksynth
