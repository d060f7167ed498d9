/*
 * Tests that ToneAudition turns tone settings into a PcmStream handed to a SoundPlayer, checked
 * first with recording fakes and then with a real SdlSoundPlayer. Each test builds a player, wraps
 * it in a ToneAudition and calls audition with some parameters. It then inspects what the player
 * received: how many streams, how many bytes were ready at handover, whether older streams are
 * still owned anywhere, and whether play was called. Calls to audition and stop happen while the
 * ToneAudition is alive, and final counts are read only after its scope ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/SdlSoundPlayer.h"
#include "synth/ToneAudition.h"
#include "synth/ToneEngine.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

// Default ToneParameters with only the rate and the three envelope times replaced, so a case
// differs from the start values in just those fields.
ToneParameters withTimes(std::int32_t rate, std::int16_t attack, std::int16_t hold,
                         std::int16_t release) {
    ToneParameters p;
    p.SampleRate = rate;
    p.Attack = attack;
    p.Hold = hold;
    p.Release = release;
    return p;
}

// 308 701 samples, the longest the window's bars allow.
ToneParameters longestTone() {
    ToneParameters p = withTimes(44100, 1000, 4000, 2000);
    p.Harmonics = true;
    return p;
}

// The stream must arrive already holding min(bufferFrames, tone size) bytes. For example, 8000 Hz
// with 1 ms times gives 25 samples: with 128 frames all 25 are ready, asking for 25 gets 25, and a
// player with 0 frames gets 0.
TEST(ToneAudition, StreamsSynthesizeTonesBytesHandedOverWithTheFirstDeviceBufferMade) {
    struct Case {
        const char* name;
        ToneParameters parameters;
        std::size_t bufferFrames;  // the player's
    };
    const Case cases[] = {
        {"start values", ToneParameters{}, 512},
        {"longest tone", longestTone(), 1024},
        {"shorter than one buffer", withTimes(8000, 1, 1, 1), 128},  // 25 samples
        {"exactly one buffer", withTimes(8000, 1, 1, 1), 25},
        {"a player without a buffer", ToneParameters{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> tone = synthesizeTone(c.parameters);
        testing::RecordingSoundPlayer player;
        player.bufferFrames = c.bufferFrames;
        ToneAudition audition(player);
        audition.audition(c.parameters);

        // One audition makes exactly one stream, and file playback is never used.
        ASSERT_EQ(player.streamed.size(), 1u);
        const PcmStream& stream = *player.streamed[0];
        EXPECT_EQ(player.readyWhenStreamed[0], std::min(c.bufferFrames, tone.size()));
        EXPECT_EQ(stream.rate(), c.parameters.SampleRate);
        // The stream read in full must equal synthesizeTone byte for byte, so streaming changes no
        // sample.
        const auto samples = testing::wholeSamples(stream);
        ASSERT_TRUE(samples.has_value());
        EXPECT_TRUE(*samples == tone);
        EXPECT_TRUE(player.played.empty());
    }
}

// Holds only the stream that plays, as a device does, and of the others only whether anything
// else still holds them.
class LatestStreamPlayer final : public SoundPlayer {
public:
    // Dropping the playing stream here makes a switch to file playback release the stream, as a
    // device would.
    void play(const std::string& path) override {
        played.push_back(path);
        playing.reset();
    }
    // Only a weak pointer is kept in handedOver, so the test can later ask whether anything else
    // still owns the stream. Moving into playing releases this player's hold on the previous one.
    void playStream(std::shared_ptr<const PcmStream> stream) override {
        handedOver.push_back(stream);
        playing = std::move(stream);
    }
    // The same 1024 frames at any rate.
    std::size_t deviceBufferFrames(std::int32_t) const override { return 1024; }
    PlayedPosition playedPosition() const override { return {}; }

    std::shared_ptr<const PcmStream> playing;
    std::vector<std::weak_ptr<const PcmStream>> handedOver;
    std::vector<std::string> played;
};

// A thousand auditions, with the base frequency rising 1 Hz each time, must all reach the player.
// The one left playing must be the last tone (BaseFreq 1199), and every earlier weak pointer must
// have expired.
TEST(ToneAudition, ABurstOfAuditionsEndsWithOnlyTheLastSoundingAndNoOlderToneHeld) {
    LatestStreamPlayer player;
    ToneAudition audition(player);
    ToneParameters p = longestTone();
    // BaseFreq runs from 200 to 1199.
    for (int i = 0; i < 1000; ++i) {
        p.BaseFreq = 200 + i;  // a drag along a bar
        audition.audition(p);
    }

    ASSERT_EQ(player.handedOver.size(), 1000u);
    const auto samples = testing::wholeSamples(*player.playing);
    ASSERT_TRUE(samples.has_value());
    EXPECT_TRUE(*samples == synthesizeTone(p));
    // The last tone was made by the worker, so every older one was dropped before it: none
    // waits in a queue and none is still in memory.
    for (std::size_t i = 0; i + 1 < player.handedOver.size(); ++i) {
        EXPECT_TRUE(player.handedOver[i].expired()) << "tone " << i;
    }
    EXPECT_TRUE(player.played.empty());
}

// The same longest tone is auditioned 20 times and then stopped. Each stream's readyCount is
// snapshotted when it is replaced, or, for the last one, just after stop. Once the worker is gone,
// each final count may exceed its snapshot by less than length / 10 = 30870 of the 308701 bytes.
TEST(ToneAudition, AToneStopsBeingMadeOnceANewerOneIsAskedForOrItIsStopped) {
    testing::RecordingSoundPlayer player;
    player.bufferFrames = 1024;
    const ToneParameters p = longestTone();
    const std::size_t length = synthesizeTone(p).size();
    std::vector<std::size_t> readyWhenDropped;
    {
        ToneAudition audition(player);
        for (int i = 0; i < 20; ++i) {
            audition.audition(p);
            // streamed[i - 1] is the stream this call has just replaced.
            if (i > 0) readyWhenDropped.push_back(player.streamed[i - 1]->readyCount());
        }
        // stop must lead to exactly one play call with an empty path, as the expectation below
        // checks.
        audition.stop();
        readyWhenDropped.push_back(player.streamed.back()->readyCount());
        EXPECT_EQ(player.played, std::vector<std::string>{""});
    }  // the worker has ended: every count is final

    ASSERT_EQ(player.streamed.size(), 20u);
    for (std::size_t i = 0; i < player.streamed.size(); ++i) {
        // The piece in progress may be finished, nothing after it.
        EXPECT_LT(player.streamed[i]->readyCount() - readyWhenDropped[i], length / 10)
            << "tone " << i;
    }
}

// Six settings that toneParameterProblem refuses are auditioned after a valid tone. None may add a
// stream or call play, and the first stream must still hold the whole valid tone.
TEST(ToneAudition, RefusedSettingsPlayNothingAndLeaveTheToneInProgressAlone) {
    ToneParameters negativeFm;
    negativeFm.VfoFreq = -1;
    ToneParameters tooLoud;
    tooLoud.Volume = 101;
    ToneParameters noRate;
    noRate.SampleRate = 0;
    ToneParameters noHold;
    noHold.Hold = 0;
    ToneParameters notANumber;
    notANumber.BaseFreq = std::numeric_limits<double>::quiet_NaN();
    // At 1e9 Hz for 1 + 4000 + 1 ms this asks for about 4.0e9 samples.
    const ToneParameters tooLong = withTimes(1000000000, 1, 4000, 1);
    const ToneParameters refused[] = {negativeFm, tooLoud, noRate, noHold, notANumber, tooLong};

    testing::RecordingSoundPlayer player;
    ToneAudition audition(player);
    const ToneParameters playing = longestTone();
    audition.audition(playing);
    for (const ToneParameters& p : refused) {
        // Asserting the refusal first means each case really exercises the refused path.
        ASSERT_TRUE(toneParameterProblem(p).has_value());
        audition.audition(p);
    }

    ASSERT_EQ(player.streamed.size(), 1u);
    EXPECT_TRUE(player.played.empty());
    const auto samples = testing::wholeSamples(*player.streamed[0]);
    ASSERT_TRUE(samples.has_value());
    EXPECT_TRUE(*samples == synthesizeTone(playing));
}

// Sets environment variables for the test's length.
class ScopedEnvironment {
public:
    // Each variable's earlier value, or nullopt if it was unset, is saved before setenv overwrites
    // it.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = getenv(name);
            m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            setenv(name, value.c_str(), 1);
        }
    }
    // Restores every saved name, unsetting the ones that had no value before.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    // Copying is deleted so the restoration runs only once.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Names are kept as raw pointers, so the strings passed in must outlive this object; the test
    // passes literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Two tones are played through SdlSoundPlayer on SDL's disk driver. The recording must contain the
// newest tone's bytes, followed only by 128, the unsigned 8-bit silence level.
TEST(ToneAudition, TheSoundDevicePlaysTheNewestTonesBytesWholeThenSilence) {
    testing::TemporaryFolder folder;
    const std::filesystem::path recording = folder / "recording.raw";
    // SDL's disk driver writes what the device plays to a file, a device buffer every 5 ms.
    const ScopedEnvironment environment{{"SDL_AUDIODRIVER", "disk"},
                                        {"SDL_DISKAUDIOFILE", recording.string()},
                                        {"SDL_DISKAUDIODELAY", "5"}};
    ToneParameters older;
    older.BaseFreq = 440;
    // The newest tone uses the start values; the older one differs only in its 440 Hz base.
    const ToneParameters newest;
    const std::vector<std::uint8_t> tone = synthesizeTone(newest);
    {
        SdlSoundPlayer player;
        ToneAudition audition(player);
        audition.audition(older);
        audition.audition(newest);
        // Polls every 5 ms, for at most 20 s, until the file holds the tone plus 8192 more bytes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code error;
        while (std::filesystem::file_size(recording, error) < tone.size() + 8192 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }  // the recording is whole once the player is gone

    const std::vector<std::uint8_t> played = testing::readAll(recording);
    // std::search finds the first place the whole tone occurs in the recording.
    const auto at = std::search(played.begin(), played.end(), tone.begin(), tone.end());
    ASSERT_NE(at, played.end());
    EXPECT_TRUE(std::all_of(at + std::ssize(tone), played.end(),
                            [](std::uint8_t sample) { return sample == 128; }));
}

}  // namespace
}  // namespace ksynth
