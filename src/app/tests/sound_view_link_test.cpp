#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "testing/ProgramWindows.h"
#include "testing/TemporaryFolder.h"

// The sound view as the program links it to the synthesizer and sequencer windows, which play
// through the watched player as they do in the program.
namespace ksynth {
namespace {

class SoundViewLinkTest : public ::testing::Test {
protected:
    SoundViewLinkTest() { synthesizer->show(); }
    std::string appDir() const { return folder.path().string() + "/"; }
    void click(QWidget& window, const char* name) {
        QTest::mouseClick(window.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    view::SoundView& shown() { return soundView->view(); }
    // Waits until the view shows a sound of `length` samples.
    void waitForSoundOf(std::int64_t length) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return shown().sound() && !shown().progress() &&
                       shown().sound()->length() == length;
            },
            10000));
    }

    testing::TemporaryFolder folder;
    testing::ProgramWindows program{appDir()};
    testing::RecordingSoundPlayer& player = program.player;
    std::unique_ptr<SynthesizerWindow>& synthesizer = program.synthesizer;
    std::unique_ptr<SequencerWindow>& sequencer = program.sequencer;
    std::unique_ptr<view::SoundViewWindow>& soundView = program.soundView;
};

TEST_F(SoundViewLinkTest, EachWindowsViewMenuShowsItsLastSoundTheToneMadeOrTheRenderWritten) {
    click(*synthesizer, "Command1");  // Make: 0.85 s at 22050 samples a second
    click(*synthesizer, "Command3");  // the sequencer, with the tone's pitch table
    sequencer->findChild<QAction*>("SoundView")->trigger();
    EXPECT_TRUE(soundView->isVisible());
    EXPECT_EQ(shown().sound(), nullptr);  // no render yet, and the tone is not the sequencer's
    click(*sequencer, "Command1");        // Make: the render, shown at once
    waitForSoundOf(102900);
    EXPECT_EQ(soundView->windowTitle(), "音の表示 - seq.wav");
    ASSERT_FALSE(shown().markers().empty());
    EXPECT_EQ(shown().markers().front().caption, "1");
    EXPECT_EQ(shown().markers().front().sample, 0);

    synthesizer->findChild<QAction*>("SoundView")->trigger();
    waitForSoundOf(18743);
    EXPECT_EQ(shown().sound()->path(), appDir() + "WavData/Kosc.wav");
    EXPECT_EQ(shown().markers().size(), 3u);  // attack, hold, release

    // Played on a change, from memory: the view follows at once while it is open.
    synthesizer->findChild<QAction*>("PlayOnChange")->setChecked(true);
    ToneSettings shorter = synthesizer->readToneSettings();
    shorter.Hold = 100;
    synthesizer->applyAsStep(shorter, "Hold");
    waitForSoundOf(16538);
    EXPECT_TRUE(shown().sound()->path().string().find("WavData") == std::string::npos);
}

TEST_F(SoundViewLinkTest, PlayInTheSequencerPutsThePlayheadInTheRenderWhereTheDeviceIs) {
    click(*synthesizer, "Command1");
    click(*synthesizer, "Command3");
    click(*sequencer, "Command1");
    sequencer->findChild<QAction*>("SoundView")->trigger();
    waitForSoundOf(102900);
    player.position = {0, 300, 5000, true};
    click(*sequencer, "Command3");  // Play: the first step sounds, 300 frames of it taken
    EXPECT_TRUE(soundView->followingPlayback());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown().playhead() == 300; }));
    // The sound stopped: no playhead, and the timer rests.
    player.position = {0, 0, 0, false};
    soundView->refreshPlayhead();
    EXPECT_EQ(shown().playhead(), std::nullopt);
    EXPECT_FALSE(soundView->followingPlayback());
}

}  // namespace
}  // namespace ksynth
