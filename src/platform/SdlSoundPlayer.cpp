#include "platform/SdlSoundPlayer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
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
    decltype(&SDL_GetTicks64) ticks = nullptr;
    // Optional: frees what SDL keeps for a thread it did not make (its error text).
    decltype(&SDL_TLSCleanup) threadCleanup = nullptr;
};

struct DeviceFeed {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;             // bytes, whole frames
    const PcmStream* stream = nullptr;  // a stream being made, whose ready samples may be played
    std::size_t position = 0;           // bytes handed to the device
    std::uint8_t silence = 0x80;        // the device format's byte of silence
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
                          lookUp(handle, "SDL_GetTicks64", sdl->ticks);
    if (!complete) return nullptr;
    lookUp(handle, "SDL_TLSCleanup", sdl->threadCleanup);
    return sdl;
}

// The device's buffer in frames: about 25 ms at `rate`, since a cut-off takes effect only after
// the buffer already handed to the device has played.
Uint16 bufferFrames(std::int32_t rate) {
    Uint16 frames = 64;
    while (frames < 4096 && frames * 2 <= rate / 40) {
        frames = static_cast<Uint16>(frames * 2);
    }
    return frames;
}

// After a device fails to open, further attempts wait this long: each failed attempt costs time
// and, on a machine without a card, fills the terminal with the sound library's complaints.
constexpr Uint64 kOpenRetryDelay = 1000;  // ms

// The device's callback, on SDL's audio thread under the device's lock: the bytes of the sound
// that are ready and not yet played, then silence. It only copies: it allocates nothing, waits
// for nothing and calls back into nothing.
void SDLCALL feedDevice(void* userdata, Uint8* out, int size) {
    DeviceFeed& feed = *static_cast<DeviceFeed*>(userdata);
    const auto wanted = static_cast<std::size_t>(size);
    const std::size_t ready = feed.stream != nullptr ? feed.stream->readyCount() : feed.length;
    const std::size_t count = std::min(wanted, ready - feed.position);
    if (count > 0) std::memcpy(out, feed.bytes + feed.position, count);
    feed.position += count;
    std::memset(out + count, feed.silence, wanted - count);
}

}  // namespace

SdlSoundPlayer::SdlSoundPlayer(std::string library)
    : m_libraryFile(std::move(library)), m_feed(std::make_unique<DeviceFeed>()) {}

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
        m_preparation = std::thread([this] {
            startAudioNow();
            if (m_sdl && m_sdl->threadCleanup) m_sdl->threadCleanup();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first play starts audio itself.
    }
}

void SdlSoundPlayer::play(const std::string& path) {
    ++m_soundsStarted;
    if (path.empty() || !startAudio()) {
        stop();
        return;
    }

    SDL_AudioSpec spec{};
    Uint8* decoded = nullptr;
    Uint32 length = 0;  // bytes
    // SDL_LoadWAV, which closes the file it opens
    if (m_sdl->loadWav(m_sdl->openFile(path.c_str(), "rb"), 1, &spec, &decoded, &length) ==
        nullptr) {
        stop();
        return;
    }
    // A partial frame at the end is no sample: it is left out.
    const int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    Sound sound{.bytes = decoded,
                .length = frameBytes > 0 ? length - length % frameBytes : 0,
                .stream = nullptr,
                .decodedFile = decoded};
    if (sound.length == 0) {
        release(sound);
        stop();
        return;
    }
    start(Format{spec.freq, spec.format, spec.channels}, std::move(sound));
}

void SdlSoundPlayer::playStream(std::shared_ptr<const PcmStream> stream) {
    ++m_soundsStarted;
    if (!stream || stream->length() == 0 || stream->rate() <= 0 || !startAudio()) {
        stop();
        return;
    }
    const Format format{stream->rate(), AUDIO_U8, 1};
    Sound sound{.bytes = stream->samples(),
                .length = stream->length(),
                .stream = std::move(stream),
                .decodedFile = nullptr};
    start(format, std::move(sound));
}

std::size_t SdlSoundPlayer::deviceBufferFrames(std::int32_t rate) const {
    return bufferFrames(rate);
}

PlayedPosition SdlSoundPlayer::playedPosition() const {
    PlayedPosition at{.sound = m_soundsStarted};
    if (m_device == 0 || m_sound.length == 0) return at;
    const std::size_t frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(m_deviceFormat.sampleType) / 8) *
        m_deviceFormat.channels;
    m_sdl->lockDevice(m_device);
    const std::size_t taken = m_feed->position;
    m_sdl->unlockDevice(m_device);
    at.frames = taken / frameBytes;
    at.length = m_sound.length / frameBytes;
    // A device that went away takes nothing more.
    at.sounding = taken < m_sound.length && m_sdl->deviceStatus(m_device) != SDL_AUDIO_STOPPED;
    return at;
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

void SdlSoundPlayer::start(const Format& format, Sound sound) {
    if (!openDeviceFor(format)) {
        release(sound);
        return;  // no device: silence
    }
    swapSound(std::move(sound));
    m_sdl->pauseDevice(m_device, 0);
}

bool SdlSoundPlayer::openDeviceFor(const Format& format) {
    // A device that went away (unplugged, server restarted) reports itself stopped: reopen.
    if (m_device != 0 && format == m_deviceFormat &&
        m_sdl->deviceStatus(m_device) != SDL_AUDIO_STOPPED) {
        return true;
    }
    closeDevice();
    if (m_sdl->ticks() < m_nextOpenAttempt) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = format.sampleType;
    wanted.channels = format.channels;
    wanted.samples = bufferFrames(format.rate);
    wanted.callback = feedDevice;
    wanted.userdata = m_feed.get();
    SDL_AudioSpec obtained{};
    // No allowed changes: the device takes the sound's own format, so its bytes are played as
    // they are; converting them ahead through an SDL_AudioStream would lose the end of the sound
    // when the stream is flushed.
    m_device = m_sdl->openDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0) {
        m_nextOpenAttempt = m_sdl->ticks() + kOpenRetryDelay;
        return false;
    }
    m_deviceFormat = format;
    m_sdl->lockDevice(m_device);
    m_feed->silence = obtained.silence;
    m_sdl->unlockDevice(m_device);
    return true;
}

void SdlSoundPlayer::swapSound(Sound sound) {
    // Swapping under the device lock leaves no gap and no leftover of the previous sound; the
    // callback holds that lock for one buffer's copy at most. What was replaced is freed after.
    m_sdl->lockDevice(m_device);
    m_feed->bytes = sound.bytes;
    m_feed->length = sound.length;
    m_feed->stream = sound.stream.get();
    m_feed->position = 0;
    std::swap(m_sound, sound);
    m_sdl->unlockDevice(m_device);
    release(sound);
}

void SdlSoundPlayer::stop() {
    if (m_device != 0) {
        swapSound(Sound{});
    }
}

void SdlSoundPlayer::closeDevice() {
    if (m_device != 0) {
        m_sdl->closeDevice(m_device);  // ends the callback's thread
        m_device = 0;
    }
    *m_feed = DeviceFeed{};
    release(m_sound);
}

void SdlSoundPlayer::release(Sound& sound) {
    if (sound.decodedFile != nullptr) m_sdl->freeWav(sound.decodedFile);
    sound = Sound{};
}

}  // namespace ksynth
