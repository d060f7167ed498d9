#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/SoundPlayer.h"
#include "synth/ToneEngine.h"

namespace ksynth {

// Plays tones from memory as their settings change, writing no file. A tone starts playing as
// soon as its first device buffer is made; a thread of its own makes the rest meanwhile, with
// the same engine, so the samples played are synthesizeTone's. The newest tone always wins: it
// cuts off the sound in progress and stops the making of the tone before it, so a drag leaves
// no backlog; besides the newest tone, at most the two before it are still in memory, for the
// moment it takes to let them go.
class ToneAudition {
public:
    // Plays through `player`, which must outlive this object. Use from one thread only, the one
    // that uses the player.
    explicit ToneAudition(SoundPlayer& player);
    // Stops the making, waiting at most for the piece in progress; the player goes on with what
    // is ready.
    ~ToneAudition();
    ToneAudition(const ToneAudition&) = delete;
    ToneAudition& operator=(const ToneAudition&) = delete;

    // Cuts off the sound in progress and plays the tone of `parameters`; returns once its first
    // device buffer is made and handed to the player, while the rest is made in the background.
    // Parameters that toneParameterProblem refuses change nothing: nothing is played or stopped
    // and nothing is said.
    void audition(const ToneParameters& parameters);

    // Stops making the tone and cuts off the sound in progress, whatever it is.
    void stop();

private:
    // The rest of one tone to make.
    struct Job {
        ToneParameters parameters;
        std::shared_ptr<PcmStream> stream;
        std::uint64_t generation = 0;  // the tone's number; a newer tone has a higher one
    };

    // Hands `job` to the worker, in place of one still waiting.
    void post(Job job);
    // The worker's loop: makes the newest waiting job, until this object ends.
    void work();
    // Makes the rest of `job`'s tone piece by piece, until it is whole or a newer tone is asked
    // for.
    void makeRest(const Job& job) const;

    SoundPlayer& m_player;
    // The generation of the newest tone asked for (or of the last stop); read by the worker
    // between pieces.
    std::atomic<std::uint64_t> m_generation{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;  // guarded by m_mutex
    bool m_ending = false;         // guarded by m_mutex
    std::thread m_worker;          // started by the first tone longer than one device buffer
};

}  // namespace ksynth
