/*
 * Checks makewav with a RecordingSoundPlayer, a temporary folder and a context that logs message
 * passes and reports a program end. A make must stop any sound, pass messages, write the tone
 * file, pass again and play it. Parameters the engine refuses, a failed write or an ended program
 * each stop it early and leave the file and the player as the expectations state.
 */
#include <gtest/gtest.h>

#include "synth/MakeWav.h"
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
    // Each pass is logged with the play-request count at that moment. The ending callback reports
    // true once that many passes have been logged, so endingAtPass = 1 ends the program during the
    // first pass.
    MakeContext context{
        player, header, (folder / "WavData" / "Kosc.wav").string(),
        [this] { events.push_back("pass " + std::to_string(player.played.size())); },
        [this] { return endingAtPass > 0 && static_cast<int>(events.size()) >= endingAtPass; }};
    MakeFixture() {
        auto bytes = canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
    }
};

TEST(MakeWav, StopsSoundWritesThenPlaysWithMessagePassesAround) {
    MakeFixture f;
    ASSERT_TRUE(makewav(ToneParameters{}, f.context));
    EXPECT_EQ(f.player.played, (std::vector<std::string>{"", f.context.toneFile}));
    // one pass before anything is played, one after the sound stopped and before it starts
    EXPECT_EQ(f.events, (std::vector<std::string>{"pass 0", "pass 1"}));
    EXPECT_EQ(readAll(f.context.toneFile).size(), 18787u);
}

TEST(MakeWav, RefusesParametersOutsideTheEngineAndWritesNothing) {
    MakeFixture f;
    ToneParameters negativeFm;
    negativeFm.VfoFreq = -1;
    ToneParameters loud;
    loud.Volume = 150;
    for (const ToneParameters& p : {negativeFm, loud}) {
        auto status = makewav(p, f.context);
        ASSERT_FALSE(status);
        EXPECT_FALSE(status.error().message.empty());
    }
    EXPECT_TRUE(f.player.played.empty());
    EXPECT_FALSE(std::filesystem::exists(f.context.toneFile));
}

TEST(MakeWav, AFailedWriteKeepsTheOldToneAndPlaysNothingNew) {
    MakeFixture f;
    ASSERT_TRUE(makewav(ToneParameters{}, f.context));
    auto before = readAll(f.context.toneFile);
    f.player.played.clear();
    // A folder where the tone file should be makes the write fail.
    MakeContext blocked = f.context;
    // That path is a folder after the first make, so the write must fail. Only the stop request
    // reaches the player, and the earlier tone stays byte for byte.
    blocked.toneFile = (f.folder / "WavData").string();
    EXPECT_FALSE(makewav(ToneParameters{}, blocked));
    EXPECT_EQ(f.player.played, (std::vector<std::string>{""}));
    EXPECT_EQ(readAll(f.context.toneFile), before);
}

TEST(MakeWav, StopsRightAfterThePassDuringWhichTheProgramEnded) {
    {
        MakeFixture f;
        // Ending in the first pass stops the make before any stop request, write or play.
        f.endingAtPass = 1;
        EXPECT_FALSE(makewav(ToneParameters{}, f.context));
        EXPECT_EQ(f.events.size(), 1u);
        EXPECT_TRUE(f.player.played.empty());
        EXPECT_FALSE(std::filesystem::exists(f.context.toneFile));
    }
    {
        MakeFixture f;
        // Ending in the second pass comes after the stop request, so only "" is recorded.
        f.endingAtPass = 2;
        EXPECT_FALSE(makewav(ToneParameters{}, f.context));
        EXPECT_EQ(f.player.played, std::vector<std::string>{""});  // the tone never starts
    }
}

}  // namespace
}  // namespace ksynth
