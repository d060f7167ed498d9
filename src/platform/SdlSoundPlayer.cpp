#include "platform/SdlSoundPlayer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace ksynth {

struct SdlFunctions {
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_RWFromFile) openFile = nullptr;
    decltype(&SDL_LoadWAV_RW) loadWav = nullptr;
    decltype(&SDL_FreeWAV) freeWav = nullptr;
    decltype(&SDL_OpenAudioDevice) openDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeDevice = nullptr;
    decltype(&SDL_GetAudioDeviceStatus) deviceStatus = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseDevice = nullptr;
    decltype(&SDL_LockAudioDevice) lockDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) unlockDevice = nullptr;
    decltype(&SDL_QueueAudio) queue = nullptr;
    decltype(&SDL_ClearQueuedAudio) clearQueue = nullptr;
    decltype(&SDL_GetTicks64) ticks = nullptr;
};

namespace {

template <typename Function>
bool lookUp(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

// The library's functions, or nothing when it is missing or lacks one of them. The library
// stays loaded until the program ends: SDL's threads and handlers may outlive a player.
std::unique_ptr<const SdlFunctions> loadLibrary(const std::string& file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto sdl = std::make_unique<SdlFunctions>();
    const bool complete = lookUp(handle, "SDL_SetHint", sdl->setHint) &&
                          lookUp(handle, "SDL_InitSubSystem", sdl->initSubSystem) &&
                          lookUp(handle, "SDL_QuitSubSystem", sdl->quitSubSystem) &&
                          lookUp(handle, "SDL_RWFromFile", sdl->openFile) &&
                          lookUp(handle, "SDL_LoadWAV_RW", sdl->loadWav) &&
                          lookUp(handle, "SDL_FreeWAV", sdl->freeWav) &&
                          lookUp(handle, "SDL_OpenAudioDevice", sdl->openDevice) &&
                          lookUp(handle, "SDL_CloseAudioDevice", sdl->closeDevice) &&
                          lookUp(handle, "SDL_GetAudioDeviceStatus", sdl->deviceStatus) &&
                          lookUp(handle, "SDL_PauseAudioDevice", sdl->pauseDevice) &&
                          lookUp(handle, "SDL_LockAudioDevice", sdl->lockDevice) &&
                          lookUp(handle, "SDL_UnlockAudioDevice", sdl->unlockDevice) &&
                          lookUp(handle, "SDL_QueueAudio", sdl->queue) &&
                          lookUp(handle, "SDL_ClearQueuedAudio", sdl->clearQueue) &&
                          lookUp(handle, "SDL_GetTicks64", sdl->ticks);
    if (!complete) return nullptr;
    return sdl;
}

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
    const SdlFunctions& sdl;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;  // bytes

    LoadedWav(const SdlFunctions& library, const std::string& path) : sdl(library) {
        // SDL_LoadWAV, which closes the file it opens
        if (sdl.loadWav(sdl.openFile(path.c_str(), "rb"), 1, &spec, &samples, &length) == nullptr) {
            samples = nullptr;
            length = 0;
        }
    }
    ~LoadedWav() { sdl.freeWav(samples); }
    LoadedWav(const LoadedWav&) = delete;
    LoadedWav& operator=(const LoadedWav&) = delete;
};

}  // namespace

SdlSoundPlayer::SdlSoundPlayer(std::string library) : m_libraryFile(std::move(library)) {}

SdlSoundPlayer::~SdlSoundPlayer() {
    if (m_preparation.joinable()) m_preparation.join();
    closeDevice();
    if (m_audioStarted) {
        m_sdl->quitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlSoundPlayer::prepare() {
    if (m_audioTried || m_preparation.joinable()) return;
    try {
        m_preparation = std::thread([this] { startAudioNow(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first play() starts audio itself.
    }
}

void SdlSoundPlayer::play(const std::string& path) {
    if (path.empty() || !startAudio()) {
        stop();
        return;
    }

    LoadedWav wav(*m_sdl, path);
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
        m_sdl->deviceStatus(m_device) != SDL_AUDIO_STOPPED) {
        // Swapping under the device lock leaves no gap and no leftover of the previous sound.
        m_sdl->lockDevice(m_device);
        m_sdl->clearQueue(m_device);
        m_sdl->queue(m_device, wav.samples, length);
        m_sdl->unlockDevice(m_device);
        return;
    }

    closeDevice();
    if (m_sdl->ticks() < m_nextOpenAttempt) {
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
    m_device = m_sdl->openDevice(nullptr, 0, &wanted, nullptr, 0);
    if (m_device == 0) {
        m_nextOpenAttempt = m_sdl->ticks() + kOpenRetryDelay;
        return;  // no device: silence
    }
    m_deviceFormat = format;
    m_sdl->queue(m_device, wav.samples, length);
    m_sdl->pauseDevice(m_device, 0);
}

bool SdlSoundPlayer::startAudio() {
    if (m_preparation.joinable()) m_preparation.join();
    // Trying the library and every driver again on each play would only slow each step down.
    if (!m_audioTried) startAudioNow();
    return m_audioStarted;
}

void SdlSoundPlayer::startAudioNow() {
    m_audioTried = true;
    m_sdl = loadLibrary(m_libraryFile);
    if (!m_sdl) return;
    // SDL's own SIGINT/SIGTERM handlers would make the program ignore kill.
    m_sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_audioStarted = m_sdl->initSubSystem(SDL_INIT_AUDIO) == 0;
}

void SdlSoundPlayer::stop() {
    if (m_device != 0) {
        m_sdl->clearQueue(m_device);
    }
}

void SdlSoundPlayer::closeDevice() {
    if (m_device != 0) {
        m_sdl->closeDevice(m_device);
        m_device = 0;
    }
}

}  // namespace ksynth
