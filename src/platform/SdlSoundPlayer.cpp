#include "platform/SdlSoundPlayer.h"

#include <SDL.h>

namespace ksynth {
namespace {

// The device's buffer in frames: about 25 ms at `rate`, since a cut-off takes effect only after
// the buffer already handed to the device has played.
Uint16 bufferFrames(int rate) {
    Uint16 frames = 64;
    while (frames < 4096 && frames * 2 <= rate / 40) {
        frames = static_cast<Uint16>(frames * 2);
    }
    return frames;
}

// After a device fails to open, further attempts wait this long: each failed attempt costs time
// and, on a machine without a card, fills the terminal with the sound library's complaints.
constexpr Uint64 kOpenRetryDelay = 1000;  // ms

// A sound SDL_LoadWAV decoded, freed on every path out of play().
struct LoadedWav {
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;  // bytes

    explicit LoadedWav(const std::string& path) {
        if (SDL_LoadWAV(path.c_str(), &spec, &samples, &length) == nullptr) {
            samples = nullptr;
            length = 0;
        }
    }
    ~LoadedWav() { SDL_FreeWAV(samples); }
    LoadedWav(const LoadedWav&) = delete;
    LoadedWav& operator=(const LoadedWav&) = delete;
};

}  // namespace

SdlSoundPlayer::~SdlSoundPlayer() {
    closeDevice();
    if (m_audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlSoundPlayer::play(const std::string& path) {
    if (path.empty() || !startAudio()) {
        stop();
        return;
    }

    LoadedWav wav(path);
    const int frameBytes = SDL_AUDIO_BITSIZE(wav.spec.format) / 8 * wav.spec.channels;
    // A partial frame at the end would shift every later sound queued on the same device.
    const Uint32 length = frameBytes > 0 ? wav.length - wav.length % frameBytes : 0;
    if (wav.samples == nullptr || length == 0) {
        stop();
        return;
    }

    const Format format{wav.spec.freq, wav.spec.format, wav.spec.channels};
    // A device that went away (unplugged, server restarted) reports itself stopped: reopen.
    if (m_device != 0 && format == m_deviceFormat &&
        SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_STOPPED) {
        // Swapping under the device lock leaves no gap and no leftover of the previous sound.
        SDL_LockAudioDevice(m_device);
        SDL_ClearQueuedAudio(m_device);
        SDL_QueueAudio(m_device, wav.samples, length);
        SDL_UnlockAudioDevice(m_device);
        return;
    }

    closeDevice();
    if (SDL_GetTicks64() < m_nextOpenAttempt) {
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = format.sampleType;
    wanted.channels = format.channels;
    wanted.samples = bufferFrames(format.rate);
    wanted.callback = nullptr;  // fed by SDL_QueueAudio
    // No allowed changes: the device takes the sound's own format, so the loaded bytes are
    // queued as they are; converting them ahead through an SDL_AudioStream would lose the end of
    // the sound when the stream is flushed.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        m_nextOpenAttempt = SDL_GetTicks64() + kOpenRetryDelay;
        return;  // no device: silence
    }
    m_deviceFormat = format;
    SDL_QueueAudio(m_device, wav.samples, length);
    SDL_PauseAudioDevice(m_device, 0);
}

bool SdlSoundPlayer::startAudio() {
    if (m_audioStarted || m_audioFailed) {
        return m_audioStarted;
    }
    // SDL's own SIGINT/SIGTERM handlers would make the program ignore kill.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_audioStarted = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // Trying every driver again on each play would only slow each step down.
    m_audioFailed = !m_audioStarted;
    return m_audioStarted;
}

void SdlSoundPlayer::stop() {
    if (m_device != 0) {
        SDL_ClearQueuedAudio(m_device);
    }
}

void SdlSoundPlayer::closeDevice() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
}

}  // namespace ksynth
