#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ksynth {

// 8-bit unsigned mono PCM samples (128 is silence) that are played while they are being made.
// Their maker writes them in order and marks each run ready; a player reads only samples already
// marked ready, so it can start as soon as the first run is. One thread makes; any thread reads.
class PcmStream {
public:
    // `length` samples at `rate` samples per second, none of them ready. Their memory is not
    // cleared, since only samples marked ready are ever read.
    PcmStream(std::int32_t rate, std::size_t length)
        : m_rate(rate),
          m_length(length),
          m_samples(std::make_unique_for_overwrite<std::uint8_t[]>(length)) {}
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    std::int32_t rate() const noexcept { return m_rate; }     // samples per second
    std::size_t length() const noexcept { return m_length; }  // samples, once all are made
    // How many samples, from the first, are ready; it never falls. After it returned n, the
    // first n samples may be read on the calling thread.
    std::size_t readyCount() const noexcept { return m_ready.load(std::memory_order_acquire); }
    bool complete() const noexcept { return readyCount() == m_length; }
    // The samples; only the first readyCount() may be read.
    const std::uint8_t* samples() const noexcept { return m_samples.get(); }

    // For the maker: the samples not ready yet, to be written from the first of them on.
    std::span<std::uint8_t> unreadySamples() noexcept {
        const std::size_t ready = m_ready.load(std::memory_order_relaxed);
        return {m_samples.get() + ready, m_length - ready};
    }
    // For the maker: marks the first `count` unready samples ready (at most as many as there
    // are), once they are written.
    void markReady(std::size_t count) noexcept {
        const std::size_t ready = m_ready.load(std::memory_order_relaxed);
        m_ready.store(ready + std::min(count, m_length - ready), std::memory_order_release);
    }

private:
    std::int32_t m_rate;
    std::size_t m_length;
    std::unique_ptr<std::uint8_t[]> m_samples;
    std::atomic<std::size_t> m_ready{0};
};

// Where the sound device is in the sound it plays.
struct PlayedPosition {
    // Which sound: the count of play and playStream calls so far, the one that made it included
    // (a call that only stopped counts too); 0 before the first.
    std::uint64_t sound = 0;
    std::size_t frames = 0;  // frames of it the device has taken, from its first
    std::size_t length = 0;  // frames of it in all; 0 when nothing plays
    // Whether the device still has frames of it to take: false once it has taken the last,
    // after a stop, and when nothing could play.
    bool sounding = false;
    bool operator==(const PlayedPosition&) const = default;
};

// The program's one way to make sound. Each kind of play returns at once and the sound plays in
// the background; a new one cuts off the sound in progress, whatever its kind. A machine without
// a sound device gives silence and no message.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Plays the WAV file at `path`; an empty path only stops. The path may name any PCM WAV file
    // (8 or 16 bits, mono or stereo, any rate) whatever its extension; a missing or unplayable
    // file gives silence and no message.
    virtual void play(const std::string& path) = 0;

    // Plays `stream` from its first sample while its maker goes on making it. Samples play as
    // they become ready: when the device catches up with the maker, it plays silence until more
    // are ready and goes on where it stopped, so every sample plays once and in order. The player
    // holds the stream until another sound replaces it; a null or empty stream only stops. For no
    // gap at the start, hand it over with deviceBufferFrames(rate) samples ready (or all of a
    // shorter one).
    virtual void playStream(std::shared_ptr<const PcmStream> stream) = 0;

    // How many samples the device takes at a time from a sound of `rate` samples per second.
    virtual std::size_t deviceBufferFrames(std::int32_t rate) const = 0;

    // Where the device is in the latest sound: what it has taken, which it plays within one
    // device buffer. A stream's frames stop at the samples ready; its length is the whole.
    virtual PlayedPosition playedPosition() const = 0;
};

}  // namespace ksynth
