/*
 * Tests SdlSoundPlayer by sending SDL's audio to its disk driver and checking the recorded bytes.
 * Each test builds PCM WAV files byte by byte and points the driver at a recording file through
 * environment variables before making a player. It then plays files or PcmStreams and waits for
 * the recording to grow past the sound's end by a slack margin. The sample bytes can be found
 * exactly in the recording and told apart from silence and from a steady tone, so a test can tell
 * whether a sound played once and whole, was cut off, or stopped. Other tests cover the played
 * position, a missing device or library, prepare, and destruction mid-sound.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SdlSoundPlayer.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kSilence8 = 0x80;  // silence of unsigned 8-bit samples
// Signed 16-bit silence is the sample value zero, so both of its bytes are 0x00.
constexpr std::uint8_t kSilence16 = 0x00;

// A PCM WAV file holding `samples` as they are.
void writeWav(const fs::path& path, int rate, int bits, int channels, const Bytes& samples) {
    // Bytes per frame: 16-bit stereo gives 2 × 2 = 4, so at 44100 Hz the byte rate written below
    // is 176400.
    const auto blockAlign = static_cast<std::uint32_t>(bits / 8 * channels);
    Bytes file;
    const auto text = [&](const char* fourCc) { file.insert(file.end(), fourCc, fourCc + 4); };
    // Writes `value` little-endian in `bytes` bytes, as the RIFF format stores its numbers.
    const auto number = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    text("RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus the samples.
    number(static_cast<std::uint32_t>(36 + samples.size()), 4);
    text("WAVE");
    text("fmt ");
    // A 16-byte fmt chunk body is the plain PCM layout with no extension.
    number(16, 4);
    number(1, 2);  // PCM
    number(static_cast<std::uint32_t>(channels), 2);
    number(static_cast<std::uint32_t>(rate), 4);
    number(static_cast<std::uint32_t>(rate) * blockAlign, 4);
    number(blockAlign, 2);
    number(static_cast<std::uint32_t>(bits), 2);
    text("data");
    number(static_cast<std::uint32_t>(samples.size()), 4);
    file.insert(file.end(), samples.begin(), samples.end());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// Bytes of a recognisable sound that never match silence of either sample size, nor the
// constant level of `steadyTone` below.
Bytes patternSound(std::size_t byteCount) {
    Bytes samples(byteCount);
    for (std::size_t i = 0; i < byteCount; ++i) {
        // Bytes run from 0xA0 to 0xEF and repeat every 80, so none equals 0x80, 0x00 or
        // kSteadyLevel.
        samples[i] = static_cast<std::uint8_t>(0xA0 + i % 0x50);
    }
    return samples;
}

// A long 8-bit sound at one level, for measuring how much of it got played.
constexpr std::uint8_t kSteadyLevel = 0x10;
Bytes steadyTone(std::size_t byteCount) {
    return Bytes(byteCount, kSteadyLevel);
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uintmax_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A missing file counts as size 0, so waiting on a recording also waits for the driver to
    // create it.
    return error ? 0 : size;
}

// Polls until `done` answers true; false after a generous deadline.
template <typename Done>
bool waitFor(const Done& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is checked before the deadline, so one met at the last moment still counts; it
    // polls every 2 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Polls until the file at `path` holds at least `bytes`; false after a generous deadline.
bool waitForSize(const fs::path& path, std::uintmax_t bytes) {
    return waitFor([&] { return sizeOf(path) >= bytes; });
}

std::size_t countOf(const Bytes& bytes, std::uint8_t value) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), value));
}

// Where `part` starts in `whole`, if it does.
std::optional<std::size_t> find(const Bytes& whole, const Bytes& part) {
    const auto at = std::search(whole.begin(), whole.end(), part.begin(), part.end());
    if (at == whole.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(at - whole.begin());
}

bool allEqual(Bytes::const_iterator begin, Bytes::const_iterator end, std::uint8_t value) {
    return std::all_of(begin, end, [value](std::uint8_t b) { return b == value; });
}

// Each test gets its own folder and its own audio driver settings; SDL reads them when the
// player starts audio, and a destroyed player shuts audio down, so every player starts fresh.
class SdlSoundPlayerTest : public ::testing::Test {
protected:
    // The disk driver writes what the device plays to a file, buffered: the recording is whole
    // once the player is gone. The 1 ms pause per device buffer runs it far faster than real
    // time while keeping a long sound long enough to be cut off.
    static constexpr std::uintmax_t kRecordingSlack = 16 * 1024;  // bytes past a sound's end

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ksynth-sound-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Saved so TearDown can restore each variable, or unset it again if it was absent; record
        // and several tests overwrite them.
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) {
            const char* value = getenv(name);
            m_savedEnvironment.push_back(
                {name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        // Saved because PlaysADatFileNamedRelativeToTheWorkingFolder moves the process into the
        // test's folder.
        m_savedWorkingFolder = fs::current_path();
    }

    void TearDown() override {
        // Leaves the folder before it is deleted and hands the next test in the same process its
        // original state.
        fs::current_path(m_savedWorkingFolder);
        for (const auto& [name, value] : m_savedEnvironment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path record(const fs::path& recording) {
        // Must run before the player is made, since SDL reads these when the player starts audio;
        // a delay of 1 gives the 1 ms pause per device buffer.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        return recording;
    }
    fs::path record() { return record(folder / "recording.raw"); }

    fs::path wav(const std::string& name, int rate, int bits, int channels, const Bytes& samples) {
        const fs::path path = folder / name;
        writeWav(path, rate, bits, channels, samples);
        return path;
    }

    fs::path folder;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnvironment;
    fs::path m_savedWorkingFolder;
};

struct FormatCase {
    int rate;  // Hz
    int bits;
    int channels;
};

// GoogleTest looks for a printer by this name.
void PrintTo(const FormatCase& c, std::ostream* out) {  // NOLINT(readability-identifier-naming)
    *out << c.bits << "-bit " << c.channels << "-channel " << c.rate << " Hz";
}

class SdlSoundPlayerFormatTest : public SdlSoundPlayerTest,
                                 public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SdlSoundPlayerFormatTest, PlaysEverySampleOnceBetweenSilences) {
    const auto [rate, bits, channels] = GetParam();
    // rate / 20 frames is 50 ms: 44100 Hz gives 2205 frames, or 8820 bytes at 16-bit stereo.
    const std::size_t frames = static_cast<std::size_t>(rate) / 20;  // 50 ms
    const Bytes samples = patternSound(frames * static_cast<std::size_t>(bits / 8 * channels));
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.play(wav("tone.wav", rate, bits, channels, samples).string());
        // The block then ends the player, so the disk driver's buffered recording is whole before
        // it is read.
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }

    const Bytes played = readFile(recording);
    const auto at = find(played, samples);
    ASSERT_TRUE(at.has_value());
    const std::uint8_t silence = bits == 8 ? kSilence8 : kSilence16;
    // Silence before and after the single match shows every sample played once, in order, with
    // nothing else; pattern bytes never equal either silence byte.
    EXPECT_TRUE(allEqual(played.begin(), played.begin() + static_cast<long>(*at), silence));
    EXPECT_TRUE(
        allEqual(played.begin() + static_cast<long>(*at + samples.size()), played.end(), silence));
}

INSTANTIATE_TEST_SUITE_P(PcmLayouts, SdlSoundPlayerFormatTest,
                         ::testing::Values(FormatCase{8000, 8, 1}, FormatCase{11025, 8, 2},
                                           FormatCase{22050, 16, 1}, FormatCase{44100, 16, 2},
                                           FormatCase{48000, 16, 2}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             const FormatCase& c = info.param;
                             // Gives test names such as 16BitStereo44100Hz.
                             return std::to_string(c.bits) + "Bit" +
                                    (c.channels == 1 ? "Mono" : "Stereo") + std::to_string(c.rate) +
                                    "Hz";
                         });

TEST_F(SdlSoundPlayerTest, PlaysADatFileNamedRelativeToTheWorkingFolder) {
    const Bytes samples = patternSound(400);
    wav("step.dat", 8000, 8, 1, samples);
    const fs::path recording = record();
    // play gets a bare name, resolved against this folder; TearDown restores the working folder
    // afterwards.
    fs::current_path(folder);
    {
        SdlSoundPlayer player;
        player.play("step.dat");
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }
    EXPECT_TRUE(find(readFile(recording), samples).has_value());
}

TEST_F(SdlSoundPlayerTest, ALaterPlayCutsOffTheSoundInProgress) {
    const Bytes longSound = steadyTone(8000 * 30);  // 30 s
    const Bytes step = patternSound(400);
    const fs::path first = wav("long.wav", 8000, 8, 1, longSound);
    const fs::path second = wav("step.wav", 8000, 8, 1, step);
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.play(first.string());
        // One recorded byte shows the long sound has started before the second play.
        ASSERT_TRUE(waitForSize(recording, 1));
        player.play(second.string());
        // Measured from the size at this moment, so the step and the slack after it must be
        // recorded on top of what the long sound left.
        ASSERT_TRUE(waitForSize(recording, sizeOf(recording) + step.size() + kRecordingSlack));
    }

    const Bytes played = readFile(recording);
    const auto at = find(played, step);
    ASSERT_TRUE(at.has_value());
    // Some steady bytes, but fewer than half of the 240000, show the long sound played and was cut
    // off; silence after the step shows it did not resume.
    const std::size_t longPlayed = countOf(played, kSteadyLevel);
    EXPECT_GT(longPlayed, 0u);
    EXPECT_LT(longPlayed, longSound.size() / 2);
    EXPECT_TRUE(
        allEqual(played.begin() + static_cast<long>(*at + step.size()), played.end(), kSilence8));
}

TEST_F(SdlSoundPlayerTest, ASoundInAnotherFormatReplacesTheSoundInProgress) {
    const Bytes step = patternSound(2205 * 4);  // 50 ms of 16-bit stereo at 44100 Hz
    const fs::path first = wav("long.wav", 8000, 8, 1, steadyTone(8000 * 30));
    const fs::path second = wav("step.wav", 44100, 16, 2, step);
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.play(first.string());
        ASSERT_TRUE(waitForSize(recording, 1));
        player.play(second.string());
        // The disk driver starts its file afresh when the device reopens for the new format.
        ASSERT_TRUE(waitForSize(recording, step.size() + kRecordingSlack));
    }

    const Bytes played = readFile(recording);
    EXPECT_TRUE(find(played, step).has_value());
    // No steady bytes at all means the long sound's part of the recording was discarded with the
    // restarted file.
    EXPECT_EQ(countOf(played, kSteadyLevel), 0u);
}

TEST_F(SdlSoundPlayerTest, AnEmptyMissingOrUnreadablePathStopsTheSoundInProgress) {
    const Bytes longSound = steadyTone(8000 * 30);
    const fs::path sound = wav("long.wav", 8000, 8, 1, longSound);
    const fs::path notAWav = folder / "notes.dat";
    // Starts with RIFF but holds no valid WAV header.
    std::ofstream(notAWav) << "RIFF but not really a wave file";
    const fs::path truncated = folder / "truncated.wav";
    {
        const Bytes whole = readFile(sound);
        // Keeps 30 bytes, short of the 44-byte header writeWav makes.
        std::ofstream(truncated, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), 30);
    }

    // The last stopper names a folder rather than a file.
    const std::string stoppers[] = {"", (folder / "missing.wav").string(), notAWav.string(),
                                    truncated.string(), folder.string()};
    int run = 0;
    for (const std::string& stopper : stoppers) {
        SCOPED_TRACE("play(\"" + stopper + "\")");
        // A separate recording per run, so bytes from an earlier run are never counted.
        const fs::path recording = record(folder / ("recording" + std::to_string(run++) + ".raw"));
        {
            SdlSoundPlayer player;
            player.play(sound.string());
            ASSERT_TRUE(waitForSize(recording, 1));
            ::testing::internal::CaptureStderr();
            // Standard error is captured around the stop to show that none of these paths prints a
            // message.
            player.play(stopper);
            // Twice the slack is awaited, so the last slack bytes surely come after the stop and
            // must be silence.
            ASSERT_TRUE(waitForSize(recording, sizeOf(recording) + 2 * kRecordingSlack));
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        }

        const Bytes played = readFile(recording);
        EXPECT_LT(countOf(played, kSteadyLevel), longSound.size() / 2);
        ASSERT_GT(played.size(), kRecordingSlack);
        EXPECT_TRUE(
            allEqual(played.end() - static_cast<long>(kRecordingSlack), played.end(), kSilence8));
    }
}

// A stream of `samples`, all of them ready.
std::shared_ptr<PcmStream> wholeStream(int rate, const Bytes& samples) {
    // Capacity equals the samples' size, so once all are marked ready the stream holds the whole
    // sound.
    auto stream = std::make_shared<PcmStream>(rate, samples.size());
    std::copy(samples.begin(), samples.end(), stream->unreadySamples().begin());
    stream->markReady(samples.size());
    return stream;
}

Bytes withoutSilence(const Bytes& bytes) {
    Bytes kept;
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(kept),
                 [](std::uint8_t b) { return b != kSilence8; });
    return kept;
}

TEST_F(SdlSoundPlayerTest, PlaysAStreamThatGrowsSlowerThanItPlaysEverySampleOnceInOrder) {
    const Bytes samples = patternSound(4000);  // half a second, never the silence byte
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        auto stream = std::make_shared<PcmStream>(8000, samples.size());
        const auto write = [&](std::size_t count) {
            const std::size_t at = stream->readyCount();
            std::copy_n(samples.begin() + static_cast<long>(at), count,
                        stream->unreadySamples().begin());
            stream->markReady(count);
        };
        // One device buffer is ready before playStream, so the first buffer the device asks for
        // can be filled.
        write(player.deviceBufferFrames(8000));
        player.playStream(stream);
        // The disk device takes 128 samples a millisecond; this maker gives 200 every 3 ms, so
        // the device keeps waiting for it.
        std::thread maker([&] {
            while (!stream->complete()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                // The min keeps the last write within the samples still unready, so the stream
                // ends exactly at its capacity of 4000.
                write(std::min<std::size_t>(200, stream->unreadySamples().size()));
            }
        });
        // The maker ends once the stream is complete; the wait below then lets the device play
        // what remains.
        maker.join();
        ASSERT_TRUE(waitForSize(recording, samples.size() + 2 * kRecordingSlack));
    }
    EXPECT_EQ(withoutSilence(readFile(recording)), samples);
}

TEST_F(SdlSoundPlayerTest, AStreamAndAFileCutEachOtherOff) {
    const Bytes step = patternSound(400);
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        // A file in another format, then a stream: the device opens anew for the stream.
        player.play(wav("long.wav", 11025, 16, 2, patternSound(11025 * 4 * 30)).string());
        ASSERT_TRUE(waitForSize(recording, 1));
        player.playStream(wholeStream(8000, steadyTone(8000 * 30)));
        // 1000 recorded bytes show the stream has been sounding for a while before the file
        // replaces it.
        ASSERT_TRUE(waitForSize(recording, 1000));
        // A file in the stream's format: the same device swaps them.
        player.play(wav("step.wav", 8000, 8, 1, step).string());
        ASSERT_TRUE(waitForSize(recording, sizeOf(recording) + step.size() + kRecordingSlack));
    }

    // The disk driver starts its file afresh when the device reopens.
    const Bytes played = readFile(recording);
    const auto at = find(played, step);
    ASSERT_TRUE(at.has_value());
    // The stream left some steady bytes, but fewer than half of its 240000, so it was cut off.
    const std::size_t streamPlayed = countOf(played, kSteadyLevel);
    EXPECT_GT(streamPlayed, 0u);
    EXPECT_LT(streamPlayed, 8000u * 30 / 2);
    EXPECT_TRUE(
        allEqual(played.begin() + static_cast<long>(*at + step.size()), played.end(), kSilence8));
}

TEST_F(SdlSoundPlayerTest, ANullOrEmptyStreamStopsTheSoundInProgress) {
    // A null pointer and a stream of capacity 0 are both taken as nothing to play.
    const std::shared_ptr<const PcmStream> stoppers[] = {nullptr,
                                                         std::make_shared<PcmStream>(8000, 0)};
    int run = 0;
    for (const auto& stopper : stoppers) {
        SCOPED_TRACE(run);
        const fs::path recording = record(folder / ("recording" + std::to_string(run++) + ".raw"));
        {
            SdlSoundPlayer player;
            player.playStream(wholeStream(8000, steadyTone(8000 * 30)));
            ASSERT_TRUE(waitForSize(recording, 1));
            player.playStream(stopper);
            ASSERT_TRUE(waitForSize(recording, sizeOf(recording) + 2 * kRecordingSlack));
        }
        const Bytes played = readFile(recording);
        EXPECT_LT(countOf(played, kSteadyLevel), 8000u * 30 / 2);
        ASSERT_GT(played.size(), kRecordingSlack);
        EXPECT_TRUE(
            allEqual(played.end() - static_cast<long>(kRecordingSlack), played.end(), kSilence8));
    }
}

TEST_F(SdlSoundPlayerTest, ThePlayedPositionFollowsTheDeviceToTheEndOfEachSound) {
    record();
    SdlSoundPlayer player;
    // Before any play the position is the default value.
    EXPECT_EQ(player.playedPosition(), PlayedPosition{});

    // A file of 16-bit stereo frames: counted in frames, never past its end, rising to it.
    const std::size_t frames = 22050;  // half a second
    player.play(wav("tone.wav", 44100, 16, 2, patternSound(frames * 4)).string());
    PlayedPosition at = player.playedPosition();
    // sound counts plays, and this is the first; length is in frames, 22050, not the 88200 bytes.
    EXPECT_EQ(at.sound, 1u);
    EXPECT_EQ(at.length, frames);
    EXPECT_TRUE(at.sounding);
    std::size_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls busily until the sound ends, checking that frames never goes down and never passes the
    // length.
    while (at.sounding && std::chrono::steady_clock::now() < deadline) {
        at = player.playedPosition();
        EXPECT_GE(at.frames, last);
        EXPECT_LE(at.frames, frames);
        last = at.frames;
    }
    EXPECT_FALSE(at.sounding);
    // Once sounding stops, frames has reached the full length.
    EXPECT_EQ(at.frames, frames);

    // A stream stops at its ready samples and goes on sounding while its maker is at work.
    auto stream = std::make_shared<PcmStream>(8000, 4000);
    std::ranges::fill(stream->unreadySamples().first(1000), kSteadyLevel);
    stream->markReady(1000);
    player.playStream(stream);
    // Only 1000 of the 4000 samples are ready, so the position halts there while the stream still
    // counts as sounding.
    ASSERT_TRUE(waitFor([&] { return player.playedPosition().frames == 1000; }));
    at = player.playedPosition();
    EXPECT_EQ(at.sound, 2u);
    EXPECT_EQ(at.length, 4000u);
    EXPECT_TRUE(at.sounding);

    // A stop is a sound of its own, with nothing to play.
    player.play("");
    // The stop takes sound number 3 and leaves every other field at its default.
    EXPECT_EQ(player.playedPosition(), (PlayedPosition{.sound = 3}));
}

TEST_F(SdlSoundPlayerTest, NoAudioDeviceMeansSilenceAndNoMessage) {
    const fs::path sound = wav("step.wav", 8000, 8, 1, patternSound(400));
    // An unknown driver fails SDL's start; a disk file in a missing folder fails the device's
    // opening, as a machine with no sound server and no card does.
    const std::pair<const char*, fs::path> setups[] = {
        {"no-such-driver", folder / "unused.raw"},
        {"disk", folder / "missing-folder" / "recording.raw"},
    };
    for (const auto& [driver, file] : setups) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        {
            SdlSoundPlayer player;
            player.play(sound.string());
            player.play(sound.string());
            player.play("");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // No recording file exists, so nothing reached the disk.
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(SdlSoundPlayerTest, APreparedPlayerPlaysItsFirstSoundWhole) {
    const Bytes samples = patternSound(400);
    const fs::path sound = wav("step.wav", 8000, 8, 1, samples);
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.prepare();
        player.prepare();  // a second call while the first is at work changes nothing
        player.play(sound.string());
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }
    const Bytes played = readFile(recording);
    const auto at = find(played, samples);
    ASSERT_TRUE(at.has_value());
    // Only silence before the whole samples shows the first sound's start was not clipped by the
    // preparation.
    EXPECT_TRUE(allEqual(played.begin(), played.begin() + static_cast<long>(*at), kSilence8));
}

TEST_F(SdlSoundPlayerTest, APlayerDestroyedWhilePreparingEndsItsWorkAndAudio) {
    // The dummy driver sends sound nowhere; these players only prepare and are destroyed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int i = 0; i < 3; ++i) {
        SdlSoundPlayer player;
        player.prepare();
    }
    // Audio was shut down each time: a fresh player starts it again and plays.
    const Bytes samples = patternSound(400);
    // record switches to the disk driver after those players, so a recording shows SDL was started
    // again and read the new settings.
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.play(wav("step.wav", 8000, 8, 1, samples).string());
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }
    EXPECT_TRUE(find(readFile(recording), samples).has_value());
}

TEST_F(SdlSoundPlayerTest, ASoundLibraryThatDoesNotLoadMeansSilenceAndNoMessage) {
    const fs::path sound = wav("step.wav", 8000, 8, 1, patternSound(400));
    const fs::path recording = record();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (bool prepared : {false, true}) {
        // A library path that does not exist, so the sound library cannot load; with or without
        // prepare, every play must return quietly.
        SdlSoundPlayer player((folder / "libSDL2-missing.so").string());
        if (prepared) player.prepare();
        player.play(sound.string());
        player.play(sound.string());
        player.play("");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // No recording file: nothing reached the disk driver.
    EXPECT_FALSE(fs::exists(recording));
}

TEST_F(SdlSoundPlayerTest, ADeviceThatFailedToOpenIsTriedAgainOnALaterPlay) {
    const Bytes samples = patternSound(400);
    const fs::path sound = wav("step.wav", 8000, 8, 1, samples);
    // The recording's folder does not exist yet, so the disk device fails to open on the first
    // play.
    const fs::path recording = record(folder / "later" / "recording.raw");
    {
        SdlSoundPlayer player;
        player.play(sound.string());
        fs::create_directory(folder / "later");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Plays again every 20 ms, for up to 10 s, until the device opens and creates the
        // recording.
        while (!fs::exists(recording) && std::chrono::steady_clock::now() < deadline) {
            player.play(sound.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }
    EXPECT_TRUE(find(readFile(recording), samples).has_value());
}

TEST_F(SdlSoundPlayerTest, DestroyingThePlayerMidSoundReturnsAndAFreshPlayerStillPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A 10 s sound on the dummy driver is still playing when the block ends, so the destructor
    // must stop it and return.
    const fs::path longSound = wav("long.wav", 22050, 16, 2, patternSound(22050 * 4 * 10));
    {
        SdlSoundPlayer player;
        player.play(longSound.string());
    }

    const Bytes samples = patternSound(400);
    // record switches to the disk driver for a fresh player, which must still start audio and
    // play.
    const fs::path recording = record();
    {
        SdlSoundPlayer player;
        player.play(wav("step.wav", 8000, 8, 1, samples).string());
        ASSERT_TRUE(waitForSize(recording, samples.size() + kRecordingSlack));
    }
    EXPECT_TRUE(find(readFile(recording), samples).has_value());
}

}  // namespace
}  // namespace ksynth
