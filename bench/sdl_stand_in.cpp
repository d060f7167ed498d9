// A stand-in for the SDL2 library, for audition_bench: SdlSoundPlayer loads it in SDL's place
// (the player takes the library's file name and looks every function up by name) and plays
// through its one device. While it plays, the device asks for a buffer through the player's
// callback every time the player lets go of the device's lock, and whenever the benchmark
// says: the earliest moments any device could take a sound the player hands over. It notes
// when a buffer it was told to watch for first comes. Files are not decoded: no sound there is
// a file.

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The device lock, which the callback runs under, as SDL's.
std::mutex deviceLock;

// The open device and what the benchmark watches for; under the lock.
SDL_AudioSpec deviceSpec{};
bool deviceOpen = false;
bool devicePaused = true;
std::vector<Uint8> deviceBuffer;
std::vector<Uint8> watchedBuffer;
std::int64_t watchedBufferCame = -1;  // steady clock, ns; -1 until it came

// One buffer from the callback while the device plays; the lock is held.
void askForBuffer() {
    if (!deviceOpen || devicePaused) return;
    deviceBuffer.resize(deviceSpec.size);
    deviceSpec.callback(deviceSpec.userdata, deviceBuffer.data(),
                        static_cast<int>(deviceSpec.size));
    if (watchedBufferCame < 0 && deviceBuffer == watchedBuffer) {
        watchedBufferCame = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    }
}

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-identifier-naming): SDL's own names.

SDL_bool SDL_SetHint(const char*, const char*) {
    return SDL_TRUE;
}

int SDL_InitSubSystem(Uint32) {
    return 0;
}

void SDL_QuitSubSystem(Uint32) {}

SDL_RWops* SDL_RWFromFile(const char*, const char*) {
    return nullptr;
}

SDL_AudioSpec* SDL_LoadWAV_RW(SDL_RWops*, int, SDL_AudioSpec*, Uint8**, Uint32*) {
    return nullptr;
}

void SDL_FreeWAV(Uint8*) {}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int) {
    const std::lock_guard lock(deviceLock);
    deviceSpec = *desired;
    deviceSpec.silence = desired->format == AUDIO_U8 ? 0x80 : 0;
    deviceSpec.size = static_cast<Uint32>(desired->samples * desired->channels *
                                          (SDL_AUDIO_BITSIZE(desired->format) / 8));
    deviceOpen = true;
    devicePaused = true;
    if (obtained != nullptr) *obtained = deviceSpec;
    return 1;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID) {
    const std::lock_guard lock(deviceLock);
    deviceOpen = false;
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID) {
    const std::lock_guard lock(deviceLock);
    return !deviceOpen ? SDL_AUDIO_STOPPED : devicePaused ? SDL_AUDIO_PAUSED : SDL_AUDIO_PLAYING;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID, int pauseOn) {
    const std::lock_guard lock(deviceLock);
    devicePaused = pauseOn != 0;
}

void SDL_LockAudioDevice(SDL_AudioDeviceID) {
    deviceLock.lock();
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID) {
    askForBuffer();
    deviceLock.unlock();
}

Uint64 SDL_GetTicks64(void) {
    return static_cast<Uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// NOLINTEND(readability-identifier-naming)

// For the benchmark: watch for a buffer of `size` bytes equal to `bytes` from now on.
void standInWatchFor(const Uint8* bytes, int size) {
    const std::lock_guard lock(deviceLock);
    watchedBuffer.assign(bytes, bytes + size);
    watchedBufferCame = -1;
}

// For the benchmark: asks the device for a buffer now, and returns when the watched buffer
// first came (steady clock, ns), or -1 if it has not yet.
std::int64_t standInAskForBuffer() {
    const std::lock_guard lock(deviceLock);
    askForBuffer();
    return watchedBufferCame;
}

}  // extern "C"
