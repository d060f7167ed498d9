#include "ToneAudition.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

namespace ksynth {
namespace {

// How much the worker makes between two looks for a newer tone: about 0.2 ms of work, so a
// stale tone stops at once, while the look itself costs nothing beside it.
constexpr std::size_t kPieceSamples = 4096;

}  // namespace

ToneAudition::ToneAudition(SoundPlayer& player) : m_player(player) {}

ToneAudition::~ToneAudition() {
    m_generation.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        m_waiting.reset();
    }
    m_wake.notify_one();
    if (m_worker.joinable()) m_worker.join();
}

void ToneAudition::audition(const ToneParameters& parameters) {
    if (toneParameterProblem(parameters)) return;
    // From here the tone being made is stale: the worker drops it at its next piece and leaves
    // the cores to this one.
    const std::uint64_t generation = m_generation.fetch_add(1, std::memory_order_relaxed) + 1;
    auto stream = std::make_shared<PcmStream>(
        parameters.SampleRate, static_cast<std::size_t>(toneLastIndex(parameters)) + 1);

    // The first device buffer is made here, on the caller's thread: handing it to the worker
    // would add a thread's wake-up (tens of microseconds, a scheduler tick on a busy machine) to
    // a wait that is itself tens of microseconds, and the caller is held for well under a
    // millisecond (4096 samples at most).
    const std::span<std::uint8_t> firstBuffer = stream->unreadySamples().first(
        std::min(stream->length(), m_player.deviceBufferFrames(parameters.SampleRate)));
    synthesizeToneRange(parameters, 0, firstBuffer);
    stream->markReady(firstBuffer.size());
    m_player.playStream(stream);
    if (!stream->complete()) post(Job{parameters, std::move(stream), generation});
}

void ToneAudition::stop() {
    m_generation.fetch_add(1, std::memory_order_relaxed);
    std::optional<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped = std::exchange(m_waiting, std::nullopt);
    }
    m_player.play("");
}

void ToneAudition::post(Job job) {
    if (!m_worker.joinable()) {
        try {
            m_worker = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to spare: the rest is made here, as a Make would.
            makeRest(job);
            return;
        }
    }
    std::optional<Job> replaced;  // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        replaced = std::exchange(m_waiting, std::move(job));
    }
    m_wake.notify_one();
}

void ToneAudition::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || m_waiting.has_value(); });
        if (m_ending) return;
        {
            const Job job = std::move(*m_waiting);
            m_waiting.reset();
            lock.unlock();
            makeRest(job);
        }  // the tone is let go before the next wait: a stale one holds no memory
        lock.lock();
    }
}

void ToneAudition::makeRest(const Job& job) const {
    PcmStream& stream = *job.stream;
    // One cursor for the whole rest: a filter's memory is made once, not again for each piece.
    ToneCursor cursor(job.parameters,
                      static_cast<std::int64_t>(stream.length() - stream.unreadySamples().size()));
    while (!stream.complete() && m_generation.load(std::memory_order_relaxed) == job.generation) {
        const std::span<std::uint8_t> unready = stream.unreadySamples();
        const std::span<std::uint8_t> piece =
            unready.first(std::min(kPieceSamples, unready.size()));
        cursor.make(piece);
        stream.markReady(piece.size());
    }
}

}  // namespace ksynth
