/*
 * Checks makeAndPlayTone and writeToneFile against a RecordingSoundPlayer, a temporary folder for
 * the tone file, and a context whose two callbacks log each message pass and report a program end.
 * A make is expected to take this path: a pass, a stop request, a pass, the write, then the play.
 * Refused parameters, a failed write or an ended program each cut that path short.
 */
#include <gtest/gtest.h>

#include "synth/MakeTone.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

using testing::canonicalHeader;
using testing::readAll;
using testing::RecordingSoundPlayer;
using testing::TemporaryFolder;

struct MakeFixture {
    TemporaryFolder folder;
    RecordingSoundPlayer player;
    HeaderTemplate header{};
    std::vector<std::string> events;  // sounds and message passes in order
    int endingAtPass = 0;             // the pass during which the program ends; 0: none
    // The pass callback logs "pass N", where N is the number of play requests so far, so the log
    // shows where each pass falls between the stop and the start. The ending callback turns true
    // once the logged passes reach endingAtPass.
    MakeContext context{
        player, header, (folder / "WavData" / "Kosc.wav").string(),
        [this] { events.push_back("pass " + std::to_string(player.played.size())); },
        [this] { return endingAtPass > 0 && static_cast<int>(events.size()) >= endingAtPass; }};
    MakeFixture() {
        auto bytes = canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
    }
};

TEST(MakeAndPlayTone, StopsSoundWritesThenPlaysWithMessagePassesAround) {
    MakeFixture f;
    ASSERT_TRUE(makeAndPlayTone(ToneParameters{}, f.context));
    EXPECT_EQ(f.player.played, (std::vector<std::string>{"", f.context.toneFile}));
    // one pass before anything is played, one after the sound stopped and before it starts
    EXPECT_EQ(f.events, (std::vector<std::string>{"pass 0", "pass 1"}));
    // 18787 bytes are a 44-byte header and 18743 one-byte samples, which at 22050 samples per
    // second is about 0.85 s.
    EXPECT_EQ(readAll(f.context.toneFile).size(), 18787u);
}

TEST(MakeAndPlayTone, RefusesParametersOutsideTheEngineAndWritesNothing) {
    MakeFixture f;
    ToneParameters negativeFm;
    negativeFm.VfoFreq = -1;
    ToneParameters loud;
    loud.Volume = 150;
    for (const ToneParameters& p : {negativeFm, loud}) {
        auto status = makeAndPlayTone(p, f.context);
        ASSERT_FALSE(status);
        EXPECT_FALSE(status.error().message.empty());
    }
    EXPECT_TRUE(f.player.played.empty());
    EXPECT_FALSE(std::filesystem::exists(f.context.toneFile));
}

TEST(MakeAndPlayTone, AFailedWriteKeepsTheOldToneAndPlaysNothingNew) {
    MakeFixture f;
    ASSERT_TRUE(makeAndPlayTone(ToneParameters{}, f.context));
    auto before = readAll(f.context.toneFile);
    f.player.played.clear();
    // A folder where the tone file should be makes the write fail.
    MakeContext blocked = f.context;
    // The folder exists since the first make, so writing to that path fails. The copied context
    // still records into f.player.
    blocked.toneFile = (f.folder / "WavData").string();
    EXPECT_FALSE(makeAndPlayTone(ToneParameters{}, blocked));
    EXPECT_EQ(f.player.played, (std::vector<std::string>{""}));
    EXPECT_EQ(readAll(f.context.toneFile), before);
}

TEST(MakeAndPlayTone, StopsRightAfterThePassDuringWhichTheProgramEnded) {
    {
        MakeFixture f;
        f.endingAtPass = 1;
        EXPECT_FALSE(makeAndPlayTone(ToneParameters{}, f.context));
        EXPECT_EQ(f.events.size(), 1u);
        EXPECT_TRUE(f.player.played.empty());
        EXPECT_FALSE(std::filesystem::exists(f.context.toneFile));
    }
    {
        MakeFixture f;
        f.endingAtPass = 2;
        EXPECT_FALSE(makeAndPlayTone(ToneParameters{}, f.context));
        EXPECT_EQ(f.player.played, std::vector<std::string>{""});  // the tone never starts
    }
}

TEST(ToneFile, StartValuesToneHasTrueSizesAndRate) {
    MakeFixture f;
    auto samples = synthesizeTone(ToneParameters{});
    auto toneFile = f.folder / "WavData" / "Kosc.wav";
    ASSERT_TRUE(writeToneFile(f.header, samples, 22050, toneFile));
    auto bytes = readAll(toneFile);
    ASSERT_EQ(bytes.size(), 18787u);
    // The RIFF chunk size at offset 4 is the file size less 8: 18787 - 8 = 18779.
    EXPECT_EQ(readLittleEndian32(bytes, 4), 18779u);
    // Offsets 24 and 28 hold the sample rate and the byte rate, both 22050 (0x5622,
    // little-endian). Equal values mean one byte per sample frame.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 24, bytes.begin() + 32),
              (std::vector<std::uint8_t>{0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0}));
    EXPECT_EQ(readLittleEndian32(bytes, 40), 18743u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin() + 44));
}

}  // namespace
}  // namespace ksynth
