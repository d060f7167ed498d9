/*
 * Drives the sequencer window through its public methods, its named child controls and synthesized
 * Qt input, and checks what reaches the recording sound player, shell and scripted dialogs it is
 * given as services. The fixture builds a synthesizer window and a sequencer window owned by it
 * over one temporary application folder, and links them both ways. The window's message pass and
 * sleep are replaced by hooks that count passes, record each wait in milliseconds and run a
 * per-test callback, so nested, stopped and closed Revers runs can be scripted from inside a wait.
 * Play is stepped by calling the tick handler directly, Make and Save are observed through files,
 * and drops go through real drag events on the source box.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>
#include <fstream>
#include <map>
#include <set>

#include "platform/Controls.h"
#include "sequencer/PitchTable.h"
#include "sequencer/SequencerWindow.h"
#include "sequencer/StepTimer.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowChecks.h"
#include "testing/WindowsLanguageForTest.h"

namespace ksynth {
namespace {

using testing::readAll;
using testing::TemporaryFolder;

// Captions of the pitch labels in the designed pattern, one per step. Each is the negated bar
// value, so "-5" on step 5 belongs to bar value 5 and to the pitch file x5.dat.
const char* kInitialLabels[] = {"0", "2", "3", "2", "0",  "-5",  "0", "2",
                                "3", "2", "0", "2", "-2", "-12", "-7"};

// Builds both windows afresh for each test. Members are destroyed in reverse order, so the
// sequencer window goes before the synthesizer window that is its Qt parent and leaves that
// parent's children as it is deleted. The folder, player, shell and dialogs are declared first and
// so outlive both windows that use them.
class SequencerWindowTest : public ::testing::Test {
protected:
    SequencerWindowTest() {
        // Value-initialised, so every byte is zero until the canonical 22050 Hz header is copied
        // over its start.
        HeaderTemplate header{};
        auto bytes = testing::canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
        // The synthesizer's close callback sets `ending` and its last hook reports it, so both
        // windows see the synthesizer as closed through the same flag.
        synthesizer = std::make_unique<SynthesizerWindow>(
            SynthesizerWindow::Services{player, shell, dialogs, appDir(), header, [] {},
                                        [this] { ending = true; }, [this] { return ending; }});
        // The sequencer gets the same player, shell and dialogs, a message-pass hook, a sleep hook
        // that only records the requested milliseconds so Revers takes no real time, and the
        // shared `ending` query; the synthesizer is passed as its owner.
        window = std::make_unique<SequencerWindow>(
            SequencerWindow::Services{player, shell, dialogs, appDir(),
                                      [this] {
                                          // The pass is counted before `duringPass` runs, so a
                                          // callback sees its own pass as `messagePasses`, 1 for
                                          // the first.
                                          ++messagePasses;
                                          // Records how many sleeps came before this pass; a test
                                          // compares the list with the sleeps to show that one
                                          // pass follows each piece of a wait.
                                          sleepsBeforePass.push_back(sleeps.size());
                                          // Tests script anything here, including a nested
                                          // playBackwards, a Stop or a close of either window.
                                          if (duringPass) duringPass();
                                      },
                                      [this](std::int64_t ms) { sleeps.push_back(ms); },
                                      [this] { return ending; }},
            synthesizer.get());
        // Set only after both windows exist, since the sequencer needs the synthesizer at
        // construction; the synthesizer's Command1 and Command3 reach the sequencer through this
        // link.
        synthesizer->setSequencerLink(window.get());
    }

    // Ends with a slash, so the paths below are built by plain concatenation.
    std::string appDir() const { return folder.path().string() + "/"; }
    // Names the pitch file by the bar value v from -12 to 12, not by the label, which shows -v.
    std::string pitchFile(int v) const {
        return appDir() + "tonetmp/x" + std::to_string(v) + ".dat";
    }
    // The file Play and Revers hand over after the last step when playback runs out of steps.
    std::string silence() const { return appDir() + "null.dat"; }

    // Looks a child up by object name. A missing control records a failure and returns null
    // instead of ending the test.
    template <class T>
    T* control(const QString& name) {
        T* found = window->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    // Steps use the designed control-array names with index i from 0 to kStepCount - 1.
    QScrollBar* bar(int i) { return control<QScrollBar>(QString("VScroll1(%1)").arg(i)); }
    QLineEdit* length(int i) { return control<QLineEdit>(QString("lenth(%1)").arg(i)); }
    QCheckBox* check(int i) { return control<QCheckBox>(QString("Check1(%1)").arg(i)); }
    QString label(int i) { return control<QLabel>(QString("dosuu(%1)").arg(i))->text(); }
    // The tempo box, read by Play, Revers, Make and randomizePitches.
    QLineEdit* tempo() { return control<QLineEdit>("Text2"); }

    // Makes the start-values tone and opens the window, which builds the pitch table.
    void makeToneAndOpen() {
        // Command1 on the synthesizer makes the tone and Command3 opens the sequencer.
        synthesizer->show();
        QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
        // Cleared so every later expectation sees only what the sequencer hands over after
        // opening.
        player.played.clear();
    }

    TemporaryFolder folder;
    testing::RecordingSoundPlayer player;
    testing::RecordingShell shell;
    testing::ScriptedDialogs dialogs;
    // Tests reset this to count the passes of a single run.
    int messagePasses = 0;
    std::vector<std::size_t> sleepsBeforePass;  // for each pass, how many sleeps preceded it
    // Run inside each message pass while set. Tests clear it with nullptr so that later runs go to
    // their end.
    std::function<void()> duringPass;
    // Milliseconds of each sleep the window asked for, in order.
    std::vector<std::int64_t> sleeps;
    bool ending = false;  // the synthesizer window was closed
    // Declared before the sequencer window, so it is destroyed after it.
    std::unique_ptr<SynthesizerWindow> synthesizer;
    std::unique_ptr<SequencerWindow> window;
};

// The constructor alone loads the designed pattern; labels, lengths, switches, tempo and output
// name are in place before any opening.
TEST_F(SequencerWindowTest, LoadsTheInitialPattern) {
    EXPECT_EQ(window->objectName(), "Form1");
    EXPECT_EQ(window->windowTitle(), "K Sequencer");
    const char* lengths[] = {"8", "8", "8",  "8",  "16", "16", "8", "8",
                             "8", "8", "16", "16", "16", "16", "16"};
    for (int i = 0; i < kStepCount; ++i) {
        EXPECT_EQ(label(i), kInitialLabels[i]) << i;
        EXPECT_EQ(length(i)->text(), lengths[i]) << i;
        // Steps 0 to 10 start switched on and steps 11 to 14 start off.
        EXPECT_EQ(check(i)->isChecked(), i <= 10) << i;
    }
    // Step 13's bar stands at 12, the lowest label, "-12".
    EXPECT_EQ(bar(13)->value(), 12);
    EXPECT_EQ(tempo()->text(), "180");
    EXPECT_EQ(control<QLineEdit>("Text3")->text(), "seq.wav");
    EXPECT_TRUE(control<QPlainTextEdit>("Text1")->toPlainText().isEmpty());
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toolTip(),
              "設定ファイルまたは、ＷＡＶファイルをドロップ");
    EXPECT_EQ(control<QPushButton>("Command1")->toolTip(), "ＷＡＶファイルを作成");
    // The timer is enabled but has no interval until Play arms it.
    EXPECT_EQ(window->stepTimer().interval(), 0);
    EXPECT_TRUE(window->stepTimer().isEnabled());
    // The client area takes the synthesizer window's outer height; the Edit menu's bar lies
    // above it.
    EXPECT_EQ(
        window->frameGeometry().height(),
        synthesizer->frameGeometry().height() + control<QMenuBar>("menuBar")->sizeHint().height());
}

// Checks the grid the load step draws: heights, colours and widths of all 25 lines.
void expectDesignedGrid(SequencerWindow& window) {
    const int heights[] = {1272, 1398, 1522, 1648, 1772, 1898, 2022, 2148, 2272,
                           2398, 2522, 2648, 2772, 2898, 3022, 3148, 3272, 3398,
                           3522, 3648, 3772, 3898, 4022, 4148, 4272};
    // One letter per line: d the default line colour, b blue, t teal, g green.
    const std::string colours = "ddbdbdbddbdtgdbdbdbddbdtd";
    // One digit per line; a width is the digit minus '0', so 1 or 2.
    const std::string widths = "2212121221212212121221212";
    const std::map<char, QColor> colourOf = {{'d', kDefaultLineColor},
                                             {'b', QColor(0, 0, 255)},
                                             {'t', QColor(0, 128, 128)},
                                             {'g', QColor(0, 255, 0)}};
    // Every line is horizontal, with y1 and y2 both at the designed height.
    for (int i = 0; i < 25; ++i) {
        auto* line = window.findChild<LineControl*>(QString("Line1(%1)").arg(i));
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->y1(), heights[i]) << i;
        EXPECT_EQ(line->y2(), heights[i]) << i;
        EXPECT_EQ(line->color(), colourOf.at(colours[i])) << i;
        EXPECT_EQ(line->lineWidth(), widths[i] - '0') << i;
    }
    EXPECT_EQ(window.findChild<LineControl*>("Line1(12)")->x2(), 5500);
    EXPECT_EQ(window.findChild<LineControl*>("Line1(3)")->x2(), 5350);
    // Line2 exists but stays hidden in the designed window.
    EXPECT_TRUE(window.findChild<LineControl*>("Line2")->isHidden());
}

TEST_F(SequencerWindowTest, IsAnOwnedWindowOutOfTheTaskBarWithMinimiseAndClose) {
    EXPECT_EQ(window->parentWidget(), synthesizer.get());
    EXPECT_TRUE(window->isWindow());
    // Qt makes a dialog-type window transient for its owner on X11.
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));  // sizable
}

// The grid is checked straight after construction, before any opening.
TEST_F(SequencerWindowTest, DrawsTheSemitoneGrid) {
    expectDesignedGrid(*window);
}

TEST_F(SequencerWindowTest, TheGridStandsOutUnderADarkPaletteAsUnderALightOne) {
    makeToneAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* client = control<QWidget>("client");
    const QImage light = client->grab().toImage();
    // pixels() turns a design height into a pixel row of the client grab, sampled at x 100.
    const QColor designedBlue = light.pixelColor(100, pixels(1522));  // line 2
    EXPECT_EQ(designedBlue, QColor(0, 0, 255));
    // The desktop turns dark while the window is up: the lines in the default colour take the
    // palette's text colour, the coloured ones stay as designed or as near as stands out.
    window->setPalette(testing::darkPalette());
    // The whole window is judged under the dark palette before its lines are sampled.
    EXPECT_EQ(testing::illegibleOnDarkBackgrounds(*window), std::vector<std::string>{});
    const QImage dark = client->grab().toImage();
    EXPECT_EQ(dark.pixelColor(100, pixels(1272)), QColor(252, 252, 252));  // line 0
    EXPECT_EQ(dark.pixelColor(100, pixels(2772)), QColor(0, 255, 0));      // line 12
    expectDesignedGrid(*window);
    // "Make Tone" in red on the synthesizer window, dark as well.
    QLabel* busy = synthesizer->findChild<QLabel*>("Label5");
    synthesizer->setPalette(testing::darkPalette());
    // Starts with a marker entry, so the final check fails if the pass where the caption shows
    // never runs.
    std::vector<std::string> illegibleDuringPass{"not looked at"};
    // Runs in the message pass after the synthesizer's Make, while its busy label shows Make Tone
    // in red. Legibility is judged there, because the caption changes back afterwards.
    duringPass = [&] {
        EXPECT_EQ(busy->text(), "Make Tone");
        EXPECT_EQ(busy->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        illegibleDuringPass = testing::illegibleOnDarkBackgrounds(*synthesizer);
    };
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    // Empty only if the pass ran and found every control legible.
    EXPECT_EQ(illegibleDuringPass, std::vector<std::string>{});
}

TEST_F(SequencerWindowTest, ReopeningDrawsTheDesignedGridAgain) {
    makeToneAndOpen();
    // Two rounds of closing and reopening each leave the lines, colours and widths that
    // construction drew.
    for (int round = 0; round < 2; ++round) {
        window->close();
        QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
        SCOPED_TRACE(round);
        expectDesignedGrid(*window);
    }
}

TEST_F(SequencerWindowTest, PitchLabelsFollowTheBars) {
    // A bar value is shown negated: -12, the top end, gives the label 12, and 12 gives -12.
    bar(0)->setValue(-12);
    EXPECT_EQ(label(0), "12");
    bar(0)->setValue(12);
    EXPECT_EQ(label(0), "-12");
    bar(0)->setValue(0);
    EXPECT_EQ(label(0), "0");
    EXPECT_FALSE(bar(0)->hasTracking());  // a dragged thumb reports on release only
}

TEST_F(SequencerWindowTest, RandomPitchesFollowTheTempoArgumentRule) {
    // With tempo 0 all fifteen bars come out equal to bar 0's value.
    tempo()->setText("0");
    window->randomizePitches();
    for (int i = 1; i < kStepCount; ++i) EXPECT_EQ(bar(i)->value(), bar(0)->value());

    // A negative tempo gives one fixed value for every bar, and the same value again on a second
    // call with the same tempo.
    tempo()->setText("-5");
    window->randomizePitches();
    const int fixed = bar(0)->value();
    for (int i = 1; i < kStepCount; ++i) EXPECT_EQ(bar(i)->value(), fixed);
    window->randomizePitches();
    EXPECT_EQ(bar(7)->value(), fixed);

    // A positive tempo draws a new number for each bar: more than three distinct values among
    // fifteen, and each label still shows its bar negated.
    tempo()->setText("180");
    window->randomizePitches();
    std::set<int> values;
    for (int i = 0; i < kStepCount; ++i) {
        values.insert(bar(i)->value());
        EXPECT_EQ(label(i), QString::number(-bar(i)->value()));
    }
    EXPECT_GT(values.size(), 3u);
}

TEST_F(SequencerWindowTest, RandomLengthsAreTwoFourOrEightAndRepeatAcrossRuns) {
    // Every length is 2, 4 or 8. A window built afresh with the same services draws the same
    // lengths in the same order.
    window->randomizeLengths();
    QStringList first;
    for (int i = 0; i < kStepCount; ++i) {
        first << length(i)->text();
        EXPECT_TRUE(first.last() == "2" || first.last() == "4" || first.last() == "8");
    }
    // A second window stands for the next run of the program: the same presses, the same result.
    SequencerWindow again(SequencerWindow::Services{player, shell, dialogs, appDir(), [] {}, {}},
                          nullptr);
    again.randomizeLengths();
    // step(i).length is the stored length text, compared as std::string.
    for (int i = 0; i < kStepCount; ++i) EXPECT_EQ(again.step(i).length, first[i].toStdString());
}

TEST_F(SequencerWindowTest, ResetsRestoreTheInitialPitchesAndLengthsOnly) {
    // Step{9, "32", 2} sets pitch, length text and switch state, 2 being greyed. resetPitches puts
    // step 3's bar back to -2 (label "2") but keeps the length; resetLengths puts the length back
    // to 8; neither touches the switch or the tempo.
    window->setStep(3, Step{9, "32", 2});
    tempo()->setText("90");
    window->resetPitches();
    EXPECT_EQ(bar(3)->value(), -2);
    EXPECT_EQ(label(3), "2");
    EXPECT_EQ(length(3)->text(), "32");
    window->resetLengths();
    EXPECT_EQ(length(3)->text(), "8");
    EXPECT_EQ(window->step(3).enabled, 2);
    EXPECT_EQ(tempo()->text(), "90");
}

TEST_F(SequencerWindowTest, OpeningBuildsThePitchTableAndPlacesTheWindowBeside) {
    makeToneAndOpen();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");
    // The source starts as Kosc.wav under WavData, and the box shows only its name.
    EXPECT_EQ(window->sourcePath(), appDir() + "WavData/Kosc.wav");
    // Opening writes every pitch file from x-12.dat to x12.dat.
    for (int v = -12; v <= 12; ++v) EXPECT_TRUE(std::filesystem::exists(pitchFile(v))) << v;
    const QRect outer = synthesizer->frameGeometry();
    // The window's frame is placed against the right edge of the synthesizer's frame, with the
    // tops level.
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(outer.x() + outer.width(), outer.y()));

    // A later press while it is visible only moves it back.
    std::filesystem::remove(pitchFile(5));
    // The removed x5.dat is the probe: it stays missing after the second press, so no rebuild
    // happened.
    window->move(400, 300);
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(outer.x() + outer.width(), outer.y()));
    EXPECT_FALSE(std::filesystem::exists(pitchFile(5)));
}

// A Make in the synthesizer while the sequencer is visible shows Make Tone during exactly one
// message pass, rebuilds the pitch table (x-7.dat comes back), and returns the caption to W A I T.
TEST_F(SequencerWindowTest, AMakeWhileVisibleShowsMakeToneAndRebuildsTheTable) {
    makeToneAndOpen();
    std::filesystem::remove(pitchFile(-7));
    QLabel* busy = synthesizer->findChild<QLabel*>("Label5");
    int passesBefore = messagePasses;
    QString captionDuringPass;
    duringPass = [&] { captionDuringPass = busy->text(); };
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_EQ(captionDuringPass, "Make Tone");
    EXPECT_EQ(messagePasses, passesBefore + 1);
    EXPECT_TRUE(std::filesystem::exists(pitchFile(-7)));
    EXPECT_EQ(busy->text(), "W A I T");

    // Once the sequencer is hidden, Make leaves its table alone, and the removed file stays
    // missing.
    window->close();
    std::filesystem::remove(pitchFile(-7));
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(pitchFile(-7)));  // hidden: nothing rebuilt
}

TEST_F(SequencerWindowTest, ClosingAndReopeningBringsBackTheInitialPattern) {
    makeToneAndOpen();
    // Step 0 is edited and switched off and playback is started before the close, so the reopening
    // shows the close's reset and not leftovers.
    window->setStep(0, Step{7, "4", 0});
    tempo()->setText("60");
    control<QLineEdit>("Text3")->setText("other.wav");
    window->playForwards();
    window->close();
    // Closing stops the step timer even mid-playback.
    EXPECT_FALSE(window->stepTimer().isTicking());
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    EXPECT_EQ(bar(0)->value(), 0);
    EXPECT_EQ(label(0), "0");
    EXPECT_EQ(length(0)->text(), "8");
    EXPECT_TRUE(check(0)->isChecked());
    EXPECT_EQ(tempo()->text(), "180");
    EXPECT_EQ(control<QLineEdit>("Text3")->text(), "seq.wav");
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");
}

TEST_F(SequencerWindowTest, PlayStepsThroughTheSwitchedOnStepsAndEndsWithSilence) {
    // At tempo 180 a length-8 step lasts 60000 / 180 = 333 ms and a length-16 step 667 ms after
    // rounding. The ms are 60000 / tempo × length / 8. Play hands step 0 over at once and arms the
    // timer with its interval.
    window->playForwards();
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0)}));
    EXPECT_EQ(window->stepTimer().interval(), 333);
    EXPECT_TRUE(window->stepTimer().isTicking());
    const int pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0};
    const int intervals[] = {333, 333, 333, 333, 667, 667, 333, 333, 333, 333, 667};
    int total = intervals[0];
    for (int k = 1; k <= 10; ++k) {
        // Each tick hands over the next switched-on step and re-arms the timer with that step's
        // interval.
        window->onStepTimerTick();
        EXPECT_EQ(player.played.back(), pitchFile(pitches[k])) << k;
        EXPECT_EQ(window->stepTimer().interval(), intervals[k]) << k;
        total += intervals[k];
    }
    // Eight steps of 333 ms and three of 667 ms: 2664 + 2001 = 4665 ms.
    EXPECT_EQ(total, 4665);
    // The tick after step 10 finds no switched-on step. It hands over null.dat, leaves the
    // position at 15, one past the last step, and disables the timer.
    window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), silence());
    EXPECT_EQ(window->playPosition(), 15);
    EXPECT_FALSE(window->stepTimer().isEnabled());
    // Eleven steps plus the silence.
    EXPECT_EQ(player.played.size(), 12u);
}

TEST_F(SequencerWindowTest, TheSoundingStepIsTheOneWhoseSoundTheDeviceHasBegun) {
    EXPECT_EQ(window->soundingStep(), std::nullopt);
    check(1)->setChecked(false);
    window->playForwards();
    EXPECT_EQ(window->soundingStep(), std::nullopt);  // handed over, not yet taken
    // frames is how much the device has taken of the current sound. Any positive count makes the
    // handed-over step the sounding one, reported together with that count.
    player.position.frames = 100;
    EXPECT_EQ(window->soundingStep(), (SequencerWindow::SoundingStep{0, 100}));
    // Past the end of its sound, a step sounds until the next replaces it; a skipped step never.
    player.position.frames = 5000;
    EXPECT_EQ(window->soundingStep(), (SequencerWindow::SoundingStep{0, 5000}));
    // Step 1 is off, so the tick hands over step 2. The count still stands at 5000, so step 2
    // counts as begun at once.
    window->onStepTimerTick();
    EXPECT_EQ(window->soundingStep(), (SequencerWindow::SoundingStep{2, 5000}));
    while (window->stepTimer().isEnabled()) window->onStepTimerTick();
    // The run ended with null.dat, after which no step counts as sounding.
    EXPECT_EQ(player.played.back(), silence());
    EXPECT_EQ(window->soundingStep(), std::nullopt);

    window->playForwards();
    // Closing during play stops the sound, and the sounding step goes with it.
    window->close();  // ends the sound
    EXPECT_EQ(window->soundingStep(), std::nullopt);
}

TEST_F(SequencerWindowTest, PlayWithStepZeroOffStartsWithATenMillisecondTick) {
    // With step 0 off, Play hands nothing over at once and arms a 10 ms tick, which finds the
    // first switched-on step, step 1 at bar -2.
    check(0)->setChecked(false);
    window->playForwards();
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(window->stepTimer().interval(), 10);
    window->onStepTimerTick();
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(-2)}));

    // With every step off, the first tick finds none, hands over null.dat and disables the timer.
    for (int i = 0; i < kStepCount; ++i) check(i)->setChecked(false);
    window->playForwards();
    window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), silence());
    EXPECT_FALSE(window->stepTimer().isEnabled());
}

TEST_F(SequencerWindowTest, EditsDuringPlaybackCountFromTheNextStep) {
    window->playForwards();
    // These edits come after step 0 started, and they take effect at the first tick, which looks
    // for the next step.
    tempo()->setText("90");
    window->setStep(2, Step{4, "16", 2});  // greyed: plays like a switched-on step
    check(1)->setChecked(false);
    // The tick skips the switched-off step 1 and plays the greyed step 2 with pitch 4 and length
    // 16 at tempo 90: 60000 / 90 × 16 / 8 = 1333 ms.
    window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), pitchFile(4));
    EXPECT_EQ(window->stepTimer().interval(), 1333);
    // A length of 0 gives the next interval 0. The timer stops ticking yet stays enabled, and no
    // null.dat is handed over.
    length(3)->setText("0");
    window->onStepTimerTick();
    EXPECT_EQ(window->stepTimer().interval(), 0);  // silent: playback stops without null.dat
    EXPECT_FALSE(window->stepTimer().isTicking());
    EXPECT_TRUE(window->stepTimer().isEnabled());
}

TEST_F(SequencerWindowTest, PlayRefusesATempoThatIsNotAboveZero) {
    // Each refused tempo, "0", "-10" and one that is no number, gives one message from Play and
    // one from Revers, six in all; the seventh comes from Play with step 0 off.
    for (const char* refused : {"0", "-10", "fast"}) {
        tempo()->setText(refused);
        window->playForwards();
        window->playBackwards();
    }
    check(0)->setChecked(false);  // Play refuses even before it needs the tempo
    window->playForwards();
    EXPECT_EQ(dialogs.messages.size(), 7);
    // No sound is handed over and the timer never ticks.
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(window->stepTimer().isTicking());
}

TEST_F(SequencerWindowTest, ARefusedPlayLeavesARunningPlaybackAlone) {
    // A refused Play while playing only shows its message. The position stays at step 1, the last
    // sound is still step 1's, and the timer keeps ticking.
    window->playForwards();
    window->onStepTimerTick();  // step 1 sounds
    tempo()->setText("0");
    window->playForwards();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(window->playPosition(), 1);
    EXPECT_EQ(player.played.back(), pitchFile(-2));
    EXPECT_TRUE(window->stepTimer().isTicking());

    // Ticks behind the message go on at the pace they had, without a word or null.dat.
    window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), pitchFile(-3));
    // The tick after the refusal keeps tempo 180's 333 ms for step 2, the last usable pace, while
    // the box still holds 0.
    EXPECT_EQ(window->stepTimer().interval(), 333);
    EXPECT_TRUE(window->stepTimer().isTicking());
    EXPECT_EQ(dialogs.messages.size(), 1);
    tempo()->setText("90");
    window->onStepTimerTick();
    EXPECT_EQ(window->stepTimer().interval(), 667);  // a usable tempo counts again
}

// The sleeps that wait slices of `slices` ms come in: pieces of at most 50 ms.
std::vector<std::int64_t> inPieces(const std::vector<std::int64_t>& slices) {
    std::vector<std::int64_t> pieces;
    for (std::int64_t left : slices) {
        // Splits each slice into 50 ms pieces with the remainder last, so 67 gives 50 and 17 and
        // 133 gives 50, 50 and 33; a slice of 0 or less gives no piece.
        for (; left > 0; left -= 50) pieces.push_back(std::min<std::int64_t>(left, 50));
    }
    return pieces;
}

TEST_F(SequencerWindowTest, ReversPlaysBackwardsInFiveWaitSlicesPerStep) {
    // Revers runs to its end inside the call. It hands over steps 10 down to 0 and then null.dat,
    // and waits five slices per step, each a fifth of the step's interval: 333 / 5 = 67 ms for
    // length 8 and 667 / 5 = 133 ms for length 16.
    window->playBackwards();
    std::vector<std::string> expected;
    const int pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0};
    for (int n = 10; n >= 0; --n) expected.push_back(pitchFile(pitches[n]));
    expected.push_back(silence());
    EXPECT_EQ(player.played, expected);
    std::vector<std::int64_t> slices;
    const int lengths[] = {8, 8, 8, 8, 16, 16, 8, 8, 8, 8, 16};
    // Steps are visited from 10 down, each adding five equal slices.
    for (int n = 10; n >= 0; --n) slices.insert(slices.end(), 5, lengths[n] == 16 ? 133 : 67);
    EXPECT_EQ(sleeps, inPieces(slices));
    // One message pass follows each sleep piece, so the two counts match.
    EXPECT_EQ(messagePasses, static_cast<int>(sleeps.size()));
}

TEST_F(SequencerWindowTest, ReversWaitsInPiecesOfAtMostFiftyMsWithAMessagePassAfterEach) {
    // Only step 0 is switched on.
    for (int i = 0; i < kStepCount; ++i) check(i)->setChecked(i == 0);
    tempo()->setText("1");
    length(0)->setText("16");  // slices of 24 000 ms
    window->playBackwards();
    // At tempo 1 a length-16 step lasts 60000 × 16 / 8 = 120000 ms, so each of the five slices is
    // 24000 ms: 480 pieces of 50 each.
    EXPECT_EQ(sleeps, inPieces(std::vector<std::int64_t>(5, 24000)));
    ASSERT_EQ(sleepsBeforePass.size(), sleeps.size());
    for (std::size_t k = 0; k < sleepsBeforePass.size(); ++k) {
        // The pass at index k sees k + 1 sleeps before it: each piece is followed by its own pass,
        // never by a second piece.
        ASSERT_EQ(sleepsBeforePass[k], k + 1) << "a pass follows each piece";
    }
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), silence()}));

    // No wait at all still lets messages run once per slice.
    sleeps.clear();
    messagePasses = 0;
    // Length 0 gives five slices of 0 ms, so there are no sleeps but still five passes, one per
    // slice.
    length(0)->setText("0");
    window->playBackwards();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(messagePasses, 5);
}

TEST_F(SequencerWindowTest, ClosingTheSynthesizerDuringReversEndsEveryReversAtThatPass) {
    // The first pass starts a second Revers inside the first one's wait; the third closes the
    // synthesizer, which sets `ending`.
    duringPass = [this] {
        if (messagePasses == 1) window->playBackwards();  // a Revers inside the first
        if (messagePasses == 3) synthesizer->close();
    };
    window->playBackwards();
    // Step 10 once from each Revers, then nothing: no further step, no null.dat.
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), pitchFile(0)}));
    // No pass follows the one that closed; both the inner and the outer Revers stop there.
    EXPECT_EQ(messagePasses, 3);
    // Step 10 has 133 ms slices. The passes follow the outer run's first 50 ms piece and then two
    // pieces of the inner run.
    EXPECT_EQ(sleeps.size(), 3u);

    // A tick that was still due plays nothing either.
    window->onStepTimerTick();
    EXPECT_EQ(player.played.size(), 2u);
    // The tick finds the synthesizer closed and disables the timer without handing anything over.
    EXPECT_FALSE(window->stepTimer().isEnabled());
}

TEST_F(SequencerWindowTest, ClosingTheSynthesizerDuringTheAfterMakePassRebuildsNothing) {
    makeToneAndOpen();
    std::filesystem::remove(pitchFile(-7));
    // The synthesizer closes during the pass after its Make. The sequencer is visible, yet x-7.dat
    // stays missing: the rebuild that follows that pass is left out.
    duringPass = [this] { synthesizer->close(); };
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_TRUE(ending);
    EXPECT_FALSE(std::filesystem::exists(pitchFile(-7)));
}

TEST_F(SequencerWindowTest, ReversReadsTempoAndLengthAgainForEverySlice) {
    for (int i = 0; i < kStepCount; ++i) check(i)->setChecked(i == 0);
    duringPass = [&] {
        // inPieces({67, 67}) has four pieces, 50, 17, 50 and 17, so the tempo becomes 90 in the
        // pass after the second slice, and only then, since the count passes four once. The other
        // three slices are 60000 / 90 / 5 = 133 ms.
        if (sleeps.size() == inPieces({67, 67}).size()) tempo()->setText("90");
    };
    window->playBackwards();
    EXPECT_EQ(sleeps, inPieces({67, 67, 133, 133, 133}));

    sleeps.clear();
    length(0)->setText("8 beats");  // not a number as a whole: no wait
    window->playBackwards();
    // An unreadable length gives no wait at all, and the run still ends with null.dat.
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(player.played.back(), silence());
}

// Shows the synthesizer window and this one beside it, this one active.
void activate(SynthesizerWindow& synthesizer, SequencerWindow& window);

TEST_F(SequencerWindowTest, EscStopsPlayAtOnceAndNoLaterStepStarts) {
    makeToneAndOpen();
    activate(*synthesizer, *window);
    // Stop is disabled until something plays.
    auto* stop = control<QAction>("Stop");
    EXPECT_FALSE(stop->isEnabled());
    tempo()->setFocus();
    QTest::keyClick(tempo(), Qt::Key_Escape);  // nothing plays: the key does nothing
    EXPECT_TRUE(player.played.empty());

    window->playForwards();
    EXPECT_TRUE(stop->isEnabled());
    window->onStepTimerTick();
    // Escape during play stops at once. An empty entry, the stopped sound, follows the two steps
    // handed over, and the mark is cleared.
    QTest::keyClick(tempo(), Qt::Key_Escape);
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), pitchFile(-2), ""}));
    EXPECT_FALSE(window->stepTimer().isTicking());
    EXPECT_FALSE(window->isPlaying());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(window->markedStep(), std::nullopt);
    // The real timer had a tick due in 333 ms: it never comes.
    QTest::qWait(450);
    EXPECT_EQ(player.played.size(), 3u);
    // Stop keeps the tempo; only closing brings back the designed values.
    EXPECT_EQ(tempo()->text(), "180");
}

TEST_F(SequencerWindowTest, StopEndsEveryReversAtItsNextPassWithoutTheSilenceFile) {
    duringPass = [this] {
        const int pass = messagePasses;
        if (pass == 1) window->playBackwards();  // a Revers inside the first
        // In the third pass Stop is still enabled, because both Revers runs are still going.
        if (pass == 3) {
            EXPECT_TRUE(control<QAction>("Stop")->isEnabled());
            control<QAction>("Stop")->trigger();
        }
    };
    window->playBackwards();
    // Each Revers handed over step 10 once and Stop recorded the empty entry; neither ended with
    // null.dat.
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), pitchFile(0), ""}));
    EXPECT_EQ(messagePasses, 3);
    EXPECT_FALSE(window->isPlaying());
    EXPECT_FALSE(control<QAction>("Stop")->isEnabled());
    // The window stays open with the pattern as it was, and plays again.
    EXPECT_EQ(label(5), "-5");
    // With no callback, the next Revers runs to its end, with null.dat last.
    duringPass = nullptr;
    window->playBackwards();
    EXPECT_EQ(player.played.back(), silence());
}

// While Play or Revers runs, the mark follows the step whose sound the device has begun: a step
// handed over and not yet taken leaves the mark on the one before, and a skipped step is never
// marked, whatever the tempo.
TEST_F(SequencerWindowTest, TheMarkFollowsTheSoundingStepAndSkipsSwitchedOffSteps) {
    // One case per tempo, switch pattern and direction; case "999" plays only the greyed end steps
    // 0 and 14.
    struct Case {
        const char* tempo;
        const char* switches;  // one letter per step: 1 on, 0 off, 2 greyed
        bool backwards;
    };
    const Case cases[] = {
        {"180", "111111111110000", false}, {"60", "010100000000001", false},
        {"999", "200000000000002", false}, {"180", "111111111110000", true},
        {"45.5", "001000100010000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tempo) + " " + c.switches + (c.backwards ? " Revers" : ""));
        tempo()->setText(c.tempo);
        std::vector<int> switchedOn;
        for (int i = 0; i < kStepCount; ++i) {
            // Every step gets pitch 0, length 8 and the switch digit as its state.
            window->setStep(i, Step{0, "8", static_cast<std::int16_t>(c.switches[i] - '0')});
            if (c.switches[i] != '0') switchedOn.push_back(i);
        }
        // Revers marks from the highest switched-on step down.
        if (c.backwards) std::reverse(switchedOn.begin(), switchedOn.end());
        std::vector<int> marked;
        std::optional<int> before;
        // After each step is handed over: not yet taken, then begun. The next sound starts
        // with no frames taken.
        auto follow = [&] {
            // With no frames taken, the mark stays on the step before, or none at first.
            window->refreshSoundingMark();
            EXPECT_EQ(window->markedStep(), before);
            // Any positive count means the device has begun the handed-over sound.
            player.position.frames = 300;
            window->refreshSoundingMark();
            ASSERT_TRUE(window->markedStep());
            marked.push_back(*window->markedStep());
            before = window->markedStep();
            // Reset so the next handover starts as not yet taken.
            player.position.frames = 0;
        };
        if (c.backwards) {
            std::size_t handed = player.played.size();
            duringPass = [&] {
                // Follows only after a new entry in the recording, so the passes between one
                // step's slices are skipped.
                if (player.played.size() == handed) return;
                handed = player.played.size();
                follow();
            };
            window->playBackwards();
            duringPass = nullptr;
        } else {
            window->playForwards();
            // A switched-on step 0 is handed over by Play itself; otherwise the first tick finds
            // the first step.
            if (c.switches[0] != '0') follow();
            // Follows after every tick that leaves playback running; the tick that hands over
            // null.dat ends the loop without a follow.
            while (window->stepTimer().isTicking()) {
                window->onStepTimerTick();
                if (window->isPlaying()) follow();
            }
        }
        // The mark visited exactly the switched-on and greyed steps, in play order, and is cleared
        // after the silence.
        EXPECT_EQ(marked, switchedOn);
        EXPECT_EQ(player.played.back(), silence());
        EXPECT_EQ(window->markedStep(), std::nullopt);
    }
}

TEST_F(SequencerWindowTest, TheMarkRefreshesEveryThirtyThreeMillisecondsWhilePlaying) {
    makeToneAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->playForwards();
    // One frame is enough for step 0 to count as begun.
    player.position.frames = 1;
    // The mark's timer, not a test's call, finds that the device has begun step 0.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->markedStep() == 0; }, 200));
    // Stopping clears the mark. The mark's timer no longer moves it, even after 100 ms with frames
    // taken.
    window->stopPlaying();
    EXPECT_EQ(window->markedStep(), std::nullopt);
    player.position.frames = 5;
    QTest::qWait(100);
    EXPECT_EQ(window->markedStep(), std::nullopt);
}

// The marked length box takes the palette's selection colours, which stand out under a light
// and a dark palette alike; its place and size stay as designed.
TEST_F(SequencerWindowTest, TheMarkedBoxStandsOutUnderLightAndDarkPalettesInItsDesignedPlace) {
    makeToneAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect designed = length(3)->geometry();
    for (const QPalette& palette : {QPalette(), testing::darkPalette()}) {
        window->setPalette(palette);
        window->playForwards();
        // Three ticks after Play reach step 3, and ten frames make it the sounding, marked step.
        for (int i = 0; i < 3; ++i) window->onStepTimerTick();
        player.position.frames = 10;
        window->refreshSoundingMark();
        ASSERT_EQ(window->markedStep(), 3);
        const QImage marked = length(3)->grab().toImage();
        const QImage plain = length(2)->grab().toImage();
        // Three pixels in from the left and halfway down lies inside the box's background.
        const QPoint inside(3, length(3)->height() / 2);
        EXPECT_EQ(marked.pixelColor(inside), palette.color(QPalette::Highlight));
        EXPECT_NE(plain.pixelColor(inside), palette.color(QPalette::Highlight));
        EXPECT_EQ(length(3)->geometry(), designed);
        EXPECT_EQ(testing::illegibleOnDarkBackgrounds(*window), std::vector<std::string>{});
        window->stopPlaying();
        // After stopping, the box loses the highlight.
        EXPECT_NE(length(3)->grab().toImage().pixelColor(inside),
                  palette.color(QPalette::Highlight));
    }
}

TEST_F(SequencerWindowTest, LoopedPlayGoesFromTheLastStepStraightToTheFirstUntilStop) {
    control<QAction>("Loop")->setChecked(true);
    window->playForwards();
    const int pitches[] = {0, -2, -3, -2, 0, 5, 0, -2, -3, -2, 0};
    // Ten ticks reach step 10.
    for (int k = 1; k <= 10; ++k) window->onStepTimerTick();
    // Step 10's interval (16 at 180) leads to step 0 of the next round, whose pitch and tempo
    // changed during the first.
    EXPECT_EQ(window->stepTimer().interval(), 667);
    window->setStep(0, Step{7, "16", 1});
    tempo()->setText("90");
    // The tick from step 10 goes to step 0 without null.dat, using the pitch 7, length 16 and
    // tempo 90 set during round one: 1333 ms.
    window->onStepTimerTick();
    EXPECT_EQ(window->playPosition(), 0);
    EXPECT_EQ(player.played.back(), pitchFile(7));
    EXPECT_EQ(window->stepTimer().interval(), 1333);
    EXPECT_TRUE(window->isPlaying());
    // Ten more ticks play steps 1 to 10 of round two; one more plays step 0 of round three.
    for (int k = 1; k <= 10; ++k) window->onStepTimerTick();
    window->onStepTimerTick();  // a third round
    EXPECT_EQ(std::count(player.played.begin(), player.played.end(), silence()), 0);
    // Round one gives 11 handovers, round two 11 and round three 1, 23 in all with no null.dat
    // among them; entry 12 is step 1 of round two.
    EXPECT_EQ(player.played.size(), 23u);
    EXPECT_EQ(player.played[12], pitchFile(pitches[1]));

    window->stopPlaying();
    // Stop records the empty entry and leaves the timer idle.
    EXPECT_EQ(player.played.back(), "");
    EXPECT_FALSE(window->stepTimer().isTicking());

    // Switched off during a round, the loop ends with that round, as Play does.
    window->playForwards();
    control<QAction>("Loop")->setChecked(false);
    while (window->stepTimer().isTicking()) window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), silence());
    EXPECT_EQ(window->playPosition(), 15);
}

TEST_F(SequencerWindowTest, LoopedReversStartsAgainFromTheLastStepUntilStop) {
    control<QAction>("Loop")->setChecked(true);
    // Only steps 2 and 9 are on. Backwards, each round is step 9 (bar -2) and then step 2 (bar
    // -3).
    for (int i = 0; i < kStepCount; ++i) check(i)->setChecked(i == 2 || i == 9);
    // Two rounds of two steps, then Stop in the third round's first wait.
    std::size_t handed = 0;
    duringPass = [&] {
        // Five handovers mean round three has handed over step 9 and is waiting; Stop ends it
        // there, and `handed` keeps the trigger to one pass.
        if (player.played.size() == 5 && handed == 0) {
            handed = player.played.size();
            control<QAction>("Stop")->trigger();
        }
    };
    window->playBackwards();
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(-2), pitchFile(-3), pitchFile(-2),
                                                       pitchFile(-3), pitchFile(-2), ""}));
    EXPECT_FALSE(window->isPlaying());
}

TEST_F(SequencerWindowTest, ALoopWithoutASwitchedOnStepEndsAtOnce) {
    // With Loop on and no switched-on step, both directions hand over null.dat and stop instead of
    // cycling.
    control<QAction>("Loop")->setChecked(true);
    for (int i = 0; i < kStepCount; ++i) check(i)->setChecked(false);
    window->playBackwards();
    EXPECT_EQ(player.played, (std::vector<std::string>{silence()}));
    window->playForwards();
    window->onStepTimerTick();
    EXPECT_EQ(player.played.back(), silence());
    EXPECT_FALSE(window->isPlaying());
}

TEST_F(SequencerWindowTest, LoopIsKeptInTheSettingsAndStartsOff) {
    const std::filesystem::path settings = folder.path() / "config/ksynth.ini";
    // Each call builds a new window over the same settings file, so a value kept by one is read by
    // the next.
    auto another = [&] {
        return std::make_unique<SequencerWindow>(
            SequencerWindow::Services{.player = player,
                                      .shell = shell,
                                      .dialogs = dialogs,
                                      .appDir = appDir(),
                                      .sleep = {},
                                      .settingsFile = settings},
            nullptr);
    };
    EXPECT_FALSE(another()->findChild<QAction*>("Loop")->isChecked());
    another()->findChild<QAction*>("Loop")->setChecked(true);
    EXPECT_TRUE(another()->findChild<QAction*>("Loop")->isChecked());
    const std::vector<std::uint8_t> kept = readAll(settings);
    // The file holds the item as the entry Loop=1.
    EXPECT_NE(std::string(kept.begin(), kept.end()).find("Loop=1"), std::string::npos);
    another()->findChild<QAction*>("Loop")->setChecked(false);
    EXPECT_FALSE(another()->findChild<QAction*>("Loop")->isChecked());
    // Writing and reading the settings shows no message.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SequencerWindowTest, MakeRendersThePatternAndOpensFolderAndFile) {
    makeToneAndOpen();
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    const std::string output = appDir() + "Mkfile/seq.wav";
    // A 44-byte header and 102900 samples. The eleven steps last 8 × 1/3 s + 3 × 2/3 s = 14/3 s,
    // and 14/3 × 22050 = 102900 at one byte each; the rounded 4665 ms would give fewer.
    EXPECT_EQ(readAll(output).size(), 44u + 102900u);
    // Make opens the output folder and then the file.
    EXPECT_EQ(shell.opened, (QStringList{QString::fromStdString(appDir() + "Mkfile"),
                                         QString::fromStdString(output)}));
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // An existing file: No leaves it as it was, Yes replaces it whole.
    testing::writeBytes(output, std::vector<std::uint8_t>(200000, 7));
    // The scripted No to the replace question keeps the 200000-byte file.
    dialogs.answers = {false};
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(readAll(output).size(), 200000u);
    EXPECT_EQ(dialogs.questions, QStringList{"同名ファイルがあります。上書きしますか。"});
    EXPECT_EQ(dialogs.questionTitles, QStringList{"Save"});
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    dialogs.answers = {true};
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(readAll(output).size(), 44u + 102900u);
}

// An installed program (its program directory apart from its shipped files) renders into the
// user's music folder and starts the save dialog where the user keeps files; the option keeps
// Make from opening the folder and the file, across starts.
TEST_F(SequencerWindowTest, InstalledMakeWritesIntoTheMusicFolderAndSaveStartsInTheUsersFolders) {
    makeToneAndOpen();
    // `folder / ...` builds paths below the temporary folder; the home tree is built there as
    // well.
    const std::filesystem::path home = folder / "home";
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(home / "songs");
    const std::filesystem::path settings = folder / "config/ksynth.ini";
    // A shipped folder apart from the program folder marks the program as installed, and the user
    // folders map home, documents and music below the temporary home.
    auto installed = [&] {
        return std::make_unique<SequencerWindow>(
            SequencerWindow::Services{
                .player = player,
                .shell = shell,
                .dialogs = dialogs,
                .appDir = appDir(),
                .sleep = {},
                .shippedDir = appDir() + "share/",
                .settingsFile = settings,
                .userFolders =
                    [home] {
                        return UserFolders{home, home / "Documents", home / "Music"};
                    }},
            nullptr);
    };
    auto window = installed();
    // Built before Make, which refuses a missing pitch file.
    window->rebuildPitchTableFromTone();
    auto* openAfterMake = window->findChild<QAction*>("OpenAfterMake");
    EXPECT_TRUE(openAfterMake->isChecked());
    window->renderPatternToFile();
    // Output goes to a KSynthesizer folder inside the music folder, and no Mkfile folder appears
    // in the program folder.
    const std::filesystem::path output = home / "Music/KSynthesizer/seq.wav";
    EXPECT_EQ(readAll(output).size(), 44u + 102900u);
    EXPECT_FALSE(std::filesystem::exists(appDir() + "Mkfile"));
    EXPECT_EQ(shell.opened,
              (QStringList{QString::fromStdString((home / "Music/KSynthesizer").string()),
                           QString::fromStdString(output.string())}));

    // Turned off, Make still replaces the file after the scripted Yes but opens nothing more, and
    // a new window reads the option back as off.
    openAfterMake->setChecked(false);
    dialogs.answers = {true};
    window->renderPatternToFile();
    EXPECT_EQ(dialogs.questions.size(), 1);  // replaced the file
    EXPECT_EQ(shell.opened.size(), 2);
    EXPECT_FALSE(installed()->findChild<QAction*>("OpenAfterMake")->isChecked());

    // Save starts in the documents folder, then where the last file went, across starts.
    dialogs.chosenFiles = {QString::fromStdString((home / "songs/a.SQF").string())};
    // The first save starts in the documents folder. A second window, standing for a new start,
    // starts in songs, where a.SQF went.
    window->saveSequenceFile();
    dialogs.chosenFiles = {QString::fromStdString((home / "songs/b.SQF").string())};
    installed()->saveSequenceFile();
    EXPECT_EQ(dialogs.startFolders,
              (QStringList{QString::fromStdString((home / "Documents").string()),
                           QString::fromStdString((home / "songs").string())}));
    EXPECT_TRUE(std::filesystem::exists(home / "songs/b.SQF"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

TEST_F(SequencerWindowTest, MakeRefusesAMissingPitchFileBeforeAskingAboutTheOldFile) {
    makeToneAndOpen();
    const std::string output = appDir() + "Mkfile/seq.wav";
    std::filesystem::create_directories(appDir() + "Mkfile");
    testing::writeBytes(output, std::vector<std::uint8_t>(100, 7));
    // Step 5's bar value is 5, so Make needs x5.dat. With it missing, Make shows one message
    // naming the file and never asks about the existing output, which keeps its 100 bytes.
    std::filesystem::remove(pitchFile(5));  // step 6's pitch
    dialogs.answers = {true};
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("x5.dat"));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(readAll(output), std::vector<std::uint8_t>(100, 7));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

TEST_F(SequencerWindowTest, MakeRefusesUnsafeNamesAndImpossibleTempos) {
    makeToneAndOpen();
    // Empty, parent-relative, nested, dot-dot and wildcard names are each refused with a message;
    // with tempo 0 that makes six.
    for (const char* name : {"", "../escape.wav", "a/b.wav", "..", "*.wav"}) {
        control<QLineEdit>("Text3")->setText(name);
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    }
    control<QLineEdit>("Text3")->setText("seq.wav");
    tempo()->setText("0");
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages.size(), 6);
    EXPECT_FALSE(std::filesystem::exists(appDir() + "Mkfile/seq.wav"));
    // The parent-relative name wrote nothing beside the application folder.
    EXPECT_FALSE(std::filesystem::exists(appDir() + "escape.wav"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

TEST_F(SequencerWindowTest, TheHiddenHelpCommandShowsWhatTheWindowTakes) {
    // The action is triggered directly, since its menu never shows.
    QAction* help = window->findChild<QAction*>("hlpCommand");
    ASSERT_TRUE(help);
    help->trigger();
    EXPECT_EQ(dialogs.messages, QStringList{"８ビットモノラルのＷＡＶファイルに対応"});
}

std::string text(const std::filesystem::path& path) {
    // The whole file's bytes as a string.
    auto bytes = readAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Sends a real drag and drop of `data` onto the source box; whether the box took the drag.
bool dropOnSourceBox(SequencerWindow& window, const QMimeData& data) {
    auto* box = window.findChild<QPlainTextEdit*>("Text1");
    // The drag enters first: Qt hands the drop to the widget that accepted the entering drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A QPlainTextEdit takes mouse and drag events on its viewport, so both events go there.
    QCoreApplication::sendEvent(box->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box->viewport(), &drop);
    // Only the acceptance of the entering drag is returned; what the drop did shows in the
    // window's state.
    return enter.isAccepted();
}

// Drops `urls` onto the source box, as a file manager would.
void dropOnSourceBox(SequencerWindow& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    dropOnSourceBox(window, data);
}

TEST_F(SequencerWindowTest, SaveWritesThePatternWhereTheUserChooses) {
    const auto file = folder / "KSQ.SQF";
    dialogs.chosenFiles = {QString::fromStdString(file.string())};
    // A length typed as "08" is saved as typed.
    length(0)->setText("08");
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_EQ(dialogs.proposedNames, QStringList{"KSQ.SQF"});
    // Save proposes KSQ.SQF and starts in the application folder.
    EXPECT_EQ(dialogs.startFolders, QStringList{QString::fromStdString(appDir())});
    EXPECT_TRUE(dialogs.questions.isEmpty());         // a new file is not asked about
    EXPECT_FALSE(dialogs.overwriteConfirmed.back());  // the window asks, not the dialog
    const std::string saved = text(file);
    // The file opens with the [Ksequence] section holding version and tempo, then [freq] with one
    // bar value per step key; [len] follows with the length texts.
    EXPECT_EQ(saved.rfind("[Ksequence]\nversion=1.1.1\ntempo=180\n[freq]\n0=0\n1=-2\n", 0), 0u)
        << saved;
    EXPECT_NE(saved.find("[len]\n0=08\n1=8\n"), std::string::npos);
    // Step 13's bar value 12.
    EXPECT_NE(saved.find("13=12\n"), std::string::npos);
    EXPECT_EQ(window->lastSequenceFile().path, file);

    // Onto an existing file: No leaves it as it was, Yes replaces the entries.
    length(1)->setText("4");
    dialogs.chosenFiles = {QString::fromStdString(file.string())};
    dialogs.answers = {false};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_EQ(text(file), saved);
    // The window asks its own question, and No leaves the file byte for byte.
    EXPECT_EQ(dialogs.questions, QStringList{"上書きしますか。？"});
    EXPECT_EQ(dialogs.questionTitles, QStringList{"KSynthesizer"});
    dialogs.chosenFiles = {QString::fromStdString(file.string())};
    dialogs.answers = {true};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_NE(text(file).find("1=4\n"), std::string::npos);
}

TEST_F(SequencerWindowTest, TheTempoIsSavedWithThePatternAndLoadedBackAsOneStep) {
    const auto file = folder / "KSQ.SQF";
    tempo()->setText("95.5");
    window->setStep(4, Step{3, "4", 1});
    dialogs.chosenFiles = {QString::fromStdString(file.string())};
    window->saveSequenceFile();
    window->close();  // back to tempo 180 and the designed pattern
    ASSERT_EQ(tempo()->text(), "180");
    // Loading restores the tempo along with step 4's pitch and length.
    window->loadSequenceFile(file.string());
    EXPECT_EQ(tempo()->text(), "95.5");
    EXPECT_EQ(window->step(4).pitch, 3);
    EXPECT_EQ(window->step(4).length, "4");
    window->undo();  // one step takes the pattern and the tempo back
    EXPECT_EQ(tempo()->text(), "180");
    EXPECT_EQ(window->step(4).pitch, 0);

    // A file written before the tempo was kept leaves the tempo as it is.
    const auto old = folder / "old.SQF";
    // Written with patternText and no tempo argument, so it has no tempo entry. Loading it keeps
    // the box at 120 while step 0 takes pitch 5.
    Pattern steps = window->pattern();
    steps[0].pitch = 5;
    { std::ofstream(old) << patternText(steps); }
    tempo()->setText("120");
    window->loadSequenceFile(old.string());
    EXPECT_EQ(tempo()->text(), "120");
    EXPECT_EQ(window->step(0).pitch, 5);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SequencerWindowTest, ACancelledSaveKeepsTheLastFileAndABadLengthIsRefused) {
    const auto file = folder / "a.SQF";
    // A file with only an empty [len] section loads and becomes the last sequence file.
    testing::writeBytes(file, std::vector<std::uint8_t>{'[', 'l', 'e', 'n', ']', '\n'});
    window->loadSequenceFile(file.string());
    EXPECT_EQ(window->lastSequenceFile().path, file);
    // No chosen file is scripted, so the dialog is cancelled and the last file stays.
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);  // cancelled
    EXPECT_EQ(window->lastSequenceFile().path, file);

    // A length with a newline would put extra lines into the saved file. Save refuses it, naming
    // step 3, the 1-based number of index 2, and writes nothing.
    length(2)->setText("8\n[freq]\n0=12");
    dialogs.chosenFiles = {QString::fromStdString((folder / "b.SQF").string())};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_NE(dialogs.messages[0].indexOf("3"), -1);  // names the step
    EXPECT_FALSE(std::filesystem::exists(folder / "b.SQF"));

    length(2)->setText("8");
    // Choosing the folder's own path gives a second message instead of a file.
    dialogs.chosenFiles = {QString::fromStdString(folder.path().string())};  // a folder's name
    dialogs.answers = {true};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages.size(), 2);
}

TEST_F(SequencerWindowTest, DroppingASequenceFileLoadsItAndLeavesTheSource) {
    makeToneAndOpen();
    const auto file = folder / "song.SQF";
    testing::writeBytes(file, std::vector<std::uint8_t>{});
    // CRLF lines. Bar 1 is out of range at 99, the lengths are "08", "8.50" and "abc", and only
    // steps 0 and 1 have a switch entry.
    const std::string content =
        "[freq]\r\n0=-5\r\n1=99\r\n[len]\r\n0=08\r\n1=8.50\r\n2=abc\r\n"
        "[enable]\r\n0=2\r\n1=1\r\n";
    testing::writeBytes(file, std::vector<std::uint8_t>(content.begin(), content.end()));
    window->setStep(5, Step{3, "4", 1});
    // Only the sequence file's values appear; the second local file in the same drop changes
    // nothing checked here.
    dropOnSourceBox(*window, {QUrl::fromLocalFile(QString::fromStdString(file.string())),
                              QUrl::fromLocalFile("/etc/passwd")});
    EXPECT_EQ(window->step(0).pitch, -5);
    EXPECT_EQ(label(0), "5");
    EXPECT_EQ(window->step(1).pitch, 12);  // clamped
    EXPECT_EQ(window->step(0).length, "8");
    // Loaded lengths are read as numbers: "08" becomes "8", "8.50" becomes "8.5" and "abc" becomes
    // "0".
    EXPECT_EQ(window->step(1).length, "8.5");
    EXPECT_EQ(window->step(2).length, "0");
    EXPECT_EQ(window->step(0).enabled, 2);
    EXPECT_EQ(check(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(window->step(5).pitch, 0);  // missing entries read as 0
    EXPECT_EQ(window->step(5).enabled, 0);
    EXPECT_EQ(text(file), content);  // loading never changes the file
    // A sequence file is no sound, so the source box keeps Kosc.wav.
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");

    // Reset pitches brings back the initial pattern, not the file's; enabled values stay.
    window->resetPitches();
    EXPECT_EQ(window->step(0).pitch, 0);
    EXPECT_EQ(window->step(0).enabled, 2);
}

TEST_F(SequencerWindowTest, DroppingAWavFileMakesItTheNewSource) {
    makeToneAndOpen();
    const auto before = readAll(pitchFile(0));
    const auto sound = folder / "loop.wav";
    // 100 samples of value 200 at 11025 Hz.
    std::vector<std::uint8_t> samples(100, 200);
    testing::writeBytes(sound, testing::wavFile(11025, samples));
    dropOnSourceBox(*window, {QUrl::fromLocalFile(QString::fromStdString(sound.string()))});
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "loop.wav");
    EXPECT_EQ(window->sourcePath(), sound.string());
    // x0.dat is rebuilt from the dropped sound: 144 bytes, the 44-byte header plus the dropped
    // sound's 100 samples.
    EXPECT_EQ(readAll(pitchFile(0)).size(), 144u);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // Its bytes differ from the table built from Kosc.wav.
    EXPECT_NE(readAll(pitchFile(0)), before);
}

TEST_F(SequencerWindowTest, DroppingAnythingElseShowsTheFormatMessageAndKeepsTheTable) {
    makeToneAndOpen();
    const auto table = readAll(pitchFile(3));
    const auto lowerCase = folder / "songsqf";  // neither ".sqf" nor "SQF": a WAV file
    testing::writeBytes(lowerCase, std::vector<std::uint8_t>(30, 'x'));
    const auto tiny = folder / "tiny.wav";
    // Ten bytes, too short for a WAV header.
    testing::writeBytes(tiny, std::vector<std::uint8_t>(10, 1));
    auto compressed = testing::wavFile(8000, std::vector<std::uint8_t>(10, 128));
    // Byte 20 is the low byte of the format code in a canonical header, and 2 is not PCM.
    compressed[20] = 2;
    testing::writeBytes(folder / "adpcm.wav", compressed);
    for (const auto& path : {lowerCase, tiny, folder / "adpcm.wav"}) {
        dropOnSourceBox(*window, {QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        // A name ending in "sqf" is told why it was taken for a WAV file.
        EXPECT_EQ(dialogs.messages.last(),
                  path == lowerCase
                      ? "８ビットモノラルのＷＡＶファイルしか対応していません。\nシーケンスファイ"
                        "ルとして読み込むのは、名前が「.sqf」（大文字・小文字を問わない）か、大"
                        "文字の「SQF」で終わるファイルだけです。"
                      : "８ビットモノラルのＷＡＶファイルしか対応していません。");
        // The box goes on naming the source of the table.
        EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");
    }
    // One message per refused file.
    EXPECT_EQ(dialogs.messages.size(), 3);

    // A header the reader refuses: a clear message, the table stays.
    auto streamed = testing::wavFile(8000, std::vector<std::uint8_t>(10, 128));
    // Offset 40 holds the data chunk's size in a 44-byte canonical header; all ones is a size the
    // reader refuses.
    writeLittleEndian32(streamed, 40, 0xFFFFFFFFu);
    testing::writeBytes(folder / "streamed.wav", streamed);
    dropOnSourceBox(
        *window, {QUrl::fromLocalFile(QString::fromStdString((folder / "streamed.wav").string()))});
    EXPECT_EQ(dialogs.messages.size(), 4);
    EXPECT_EQ(readAll(pitchFile(3)), table);

    // Something that is not a local file is ignored.
    dropOnSourceBox(*window, {QUrl("https://example.com/a.wav")});
    EXPECT_EQ(dialogs.messages.size(), 4);
    EXPECT_EQ(readAll(pitchFile(3)), table);
}

// Drops the file at `path` as a file manager does: its name's bytes percent-encoded in a
// text/uri-list, whatever they are.
void dropFileByName(SequencerWindow& window, const std::filesystem::path& path) {
    QMimeData data;
    // toPercentEncoding keeps '/' and encodes every byte outside the unreserved set, so names that
    // are not UTF-8 arrive as their raw bytes.
    data.setData(
        "text/uri-list",
        "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/") + "\r\n");
    dropOnSourceBox(window, data);
}

TEST_F(SequencerWindowTest, ASequenceFileThatCannotBeReadShowsWhyAndChangesNoStep) {
    makeToneAndOpen();
    window->setStep(3, Step{7, "4", 2});
    const Pattern before = window->pattern();
    // A directory, a named pipe and a link to /dev/zero all carry the .SQF name but are not
    // regular files.
    std::filesystem::create_directory(folder / "folder.SQF");
    ASSERT_EQ(::mkfifo((folder / "pipe.SQF").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.SQF");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case cases[] = {
        {folder / "folder.SQF", "ファイルではなくフォルダーです。"},
        {folder / "pipe.SQF", "通常のファイルではありません。"},
        {folder / "zero.SQF", "通常のファイルではありません。"},
    };
    for (const Case& c : cases) {
        dropFileByName(*window, c.path);
        ASSERT_FALSE(dialogs.messages.isEmpty()) << c.path;
        // The message is a heading, the full path and the reason, on three lines.
        EXPECT_EQ(dialogs.messages.last().toStdString(),
                  "ファイルを読み込めません。\n" + c.path.string() + "\n" + c.reason);
        for (int i = 0; i < kStepCount; ++i) {
            EXPECT_EQ(window->step(i).pitch, before[i].pitch) << c.path << " step " << i;
            EXPECT_EQ(window->step(i).length, before[i].length) << c.path << " step " << i;
            EXPECT_EQ(window->step(i).enabled, before[i].enabled) << c.path << " step " << i;
        }
    }
    EXPECT_EQ(dialogs.messages.size(), 3);
    // Three messages, and the source untouched.
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");
}

TEST_F(SequencerWindowTest, AFileWhoseNameIsNotUtf8IsReadByItsRealName) {
    makeToneAndOpen();
    // Names in an old Japanese code page: not UTF-8.
    const auto sequence = folder / "\x83\x65\x83\x58\x83\x67.SQF";
    const std::string content = "[freq]\n0=-5\n[len]\n0=4\n[enable]\n0=2\n";
    testing::writeBytes(sequence, std::vector<std::uint8_t>(content.begin(), content.end()));
    dropFileByName(*window, sequence);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->step(0).pitch, -5);
    EXPECT_EQ(window->step(0).length, "4");
    EXPECT_EQ(window->step(0).enabled, 2);
    // lastSequenceFile keeps the name's bytes as they are on disk.
    EXPECT_EQ(window->lastSequenceFile().path, sequence);

    const auto sound = folder / "\x89\xB9.wav";
    testing::writeBytes(sound, testing::wavFile(11025, std::vector<std::uint8_t>(100, 200)));
    dropFileByName(*window, sound);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->sourcePath(), sound.string());
    // The box shows each byte that is not UTF-8 as a replacement character, while sourcePath keeps
    // the real bytes.
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(),
              QString::fromUtf8("\uFFFD\uFFFD.wav"));
    EXPECT_EQ(readAll(pitchFile(0)).size(), 144u);
}

TEST_F(SequencerWindowTest, DraggedTextChangesNothing) {
    makeToneAndOpen();
    QMimeData text;
    text.setText("hello");
    // Plain text is not accepted when the drag enters.
    EXPECT_FALSE(dropOnSourceBox(*window, text));
    QMimeData address;
    address.setUrls({QUrl("https://example.com/a.wav")});
    address.setText("https://example.com/a.wav");
    // A remote URL with text is refused at entry too.
    EXPECT_FALSE(dropOnSourceBox(*window, address));
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav");
    EXPECT_EQ(window->sourcePath(), appDir() + "WavData/Kosc.wav");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The other text boxes take no drops.
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
        EXPECT_FALSE(box->acceptDrops()) << box->objectName().toStdString();
    }
}

TEST_F(SequencerWindowTest, ScrollBarsLieAboveTheGridAndLabelsAndTheirArrowsTakeClicks) {
    window->show();
    // An empty list: no bar is covered where it takes clicks.
    EXPECT_EQ(testing::unclickableScrollBars(*window), std::vector<std::string>{});
}

TEST_F(SequencerWindowTest, EveryCaptionFitsItsBox) {
    // The two random buttons beyond the client area carry placeholder captions wider than the
    // designed boxes themselves; every other caption fits.
    const std::vector<std::string> expected = {"Command6 \"Command6\"", "Command5 \"Command5\""};
    EXPECT_EQ(testing::clippedCaptions(*window), expected);
    window->setStep(4, Step{-12, "16", 1});
    EXPECT_EQ(testing::clippedCaptions(*window), expected);
}

// Shows the synthesizer window and this one beside it, this one active.
void activate(SynthesizerWindow& synthesizer, SequencerWindow& window) {
    synthesizer.show();
    window.show();
    window.activateWindow();
    // An ASSERT in a void helper ends only the helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

std::vector<std::string> namesOf(const char* pattern) {
    std::vector<std::string> names;
    // Fills %1 with each step index from 0 to 14.
    for (int i = 0; i < kStepCount; ++i) names.push_back(QString(pattern).arg(i).toStdString());
    return names;
}

TEST_F(SequencerWindowTest, TabGoesThroughTheVisibleControlsInReadingOrder) {
    activate(*synthesizer, *window);
    // Reading order: source box, output name, Play, Make, tempo, Revers and Save, then every
    // length box, every bar and every switch.
    std::vector<std::string> order = {"Text1", "Text3",    "Command3", "Command1",
                                      "Text2", "Command4", "Command2"};
    for (const char* steps : {"lenth(%1)", "VScroll1(%1)", "Check1(%1)"}) {
        const std::vector<std::string> names = namesOf(steps);
        order.insert(order.end(), names.begin(), names.end());
    }
    EXPECT_EQ(testing::tabSequence(*window), order);
    // Shift+Tab walks the same chain backwards.
    EXPECT_EQ(testing::tabSequence(*window, true),
              std::vector<std::string>(order.rbegin(), order.rend()));

    // The source box passes Tab on instead of typing it.
    auto* source = control<QPlainTextEdit>("Text1");
    source->setFocus();
    QTest::keyClick(source, Qt::Key_Tab);
    EXPECT_TRUE(control<QLineEdit>("Text3")->hasFocus());
    QTest::keyClick(control<QLineEdit>("Text3"), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(source->hasFocus());
    // Shift+Tab from the source box wraps to the last switch, step 14.
    QTest::keyClick(source, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(check(14)->hasFocus());
    // No tab character was typed into the box.
    EXPECT_TRUE(source->toPlainText().isEmpty());

    // Widened until they show, the random and reset buttons join in, and leave again when the
    // window is narrowed.
    const QSize designed = window->size();
    // Sixty pixels wider shows the random and reset buttons, which enter the chain just before the
    // switches.
    window->resize(designed.width() + 60, designed.height());
    std::vector<std::string> widened = order;
    const auto checks = std::find(widened.begin(), widened.end(), "Check1(0)");
    widened.insert(checks, {"Command6", "Command5", "Command7", "Command8"});
    EXPECT_EQ(testing::tabSequence(*window), widened);
    window->resize(designed);
    EXPECT_EQ(testing::tabSequence(*window), order);
}

TEST_F(SequencerWindowTest, ScrollBarsTakeFocusShowItAndAnswerTheKeys) {
    activate(*synthesizer, *window);
    bar(5)->setFocus();
    // Bar 5 starts at 5 (label "-5"). Up lowers it to 4, Home goes to the minimum -12, PageDown
    // adds one page of 1 to reach -11, and End goes to 12.
    QTest::keyClick(bar(5), Qt::Key_Up);
    EXPECT_EQ(label(5), "-4");
    QTest::keyClick(bar(5), Qt::Key_Home);
    EXPECT_EQ(label(5), "12");
    QTest::keyClick(bar(5), Qt::Key_PageDown);
    EXPECT_EQ(label(5), "11");
    QTest::keyClick(bar(5), Qt::Key_End);
    EXPECT_EQ(label(5), "-12");
    EXPECT_EQ(testing::scrollBarsThatIgnoreKeys(*window), std::vector<std::string>{});
}

TEST_F(SequencerWindowTest, EnterPressesTheFocusedButtonAndNeverClosesTheWindow) {
    makeToneAndOpen();
    activate(*synthesizer, *window);
    auto* play = control<QPushButton>("Command3");
    play->setFocus();
    // Return on the focused Play button hands over step 0 and starts the timer.
    QTest::keyClick(play, Qt::Key_Return);
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0)}));
    EXPECT_TRUE(window->stepTimer().isTicking());

    // Make disables itself while it renders and has the focus back afterwards.
    auto* render = control<QPushButton>("Command1");
    render->setFocus();
    QTest::keyClick(render, Qt::Key_Return);
    EXPECT_EQ(readAll(appDir() + "Mkfile/seq.wav").size(), 44u + 102900u);
    // After rendering, the focus is back on Make, so a second Return asks about the existing file.
    ASSERT_TRUE(render->hasFocus());
    dialogs.answers = {false};
    QTest::keyClick(render, Qt::Key_Return);
    EXPECT_EQ(dialogs.questions.size(), 1);

    auto* resetPitches = control<QPushButton>("Command7");
    bar(0)->setValue(9);
    resetPitches->setFocus(Qt::OtherFocusReason);  // a click reaches it while it is out of view
    // Keypad Enter presses Reset pitches, putting bar 0 back to 0.
    QTest::keyClick(resetPitches, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(bar(0)->value(), 0);

    // Return and Escape in a length box or on a bar neither press a button nor close the window.
    for (QWidget* focused : {static_cast<QWidget*>(length(0)), static_cast<QWidget*>(bar(0))}) {
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Return);
        QTest::keyClick(focused, Qt::Key_Escape);
    }
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SequencerWindowTest, TheSourceBoxShowsALongNameFromItsStartAndWholeInItsTip) {
    activate(*synthesizer, *window);
    auto* source = control<QPlainTextEdit>("Text1");
    const QString name = "a_recording_with_a_name_far_too_long_for_the_source_box_to_show.wav";
    source->setPlainText(name);
    // Once the name is set, the tip adds it whole on a second line.
    EXPECT_EQ(source->toolTip(), "設定ファイルまたは、ＷＡＶファイルをドロップ\n" + name);
    source->setFocus();
    source->moveCursor(QTextCursor::End);
    ASSERT_GT(source->verticalScrollBar()->value(), 0);  // the end of the name in view
    QTest::keyClick(source, Qt::Key_Tab);
    EXPECT_FALSE(source->hasFocus());
    // Leaving the box puts the cursor and the scroll back at the start.
    EXPECT_EQ(source->textCursor().position(), 0);
    EXPECT_EQ(source->verticalScrollBar()->value(), 0);
    source->setPlainText("Kosc.wav");
    // A name that fits leaves the tip as the bare instruction.
    EXPECT_EQ(source->toolTip(), "設定ファイルまたは、ＷＡＶファイルをドロップ");
}

TEST_F(SequencerWindowTest, LengthBoxesShowTheStartOfTheirText) {
    activate(*synthesizer, *window);
    // Lengths too wide for their boxes, "100" and "-16".
    window->setStep(3, Step{0, "100", 1});
    window->setStep(4, Step{0, "-16", 1});
    for (int i : {3, 4}) {
        length(i)->grab();  // lays the text out as it is drawn
        EXPECT_EQ(length(i)->cursorPosition(), 0) << i;
        // A cursor rectangle within 4 pixels of the left edge shows the text is drawn from its
        // start.
        EXPECT_LE(length(i)->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 4) << i;
    }
    // A length that does not fit repeats in the tip; one that fits has no tip.
    EXPECT_EQ(length(3)->toolTip(), "100");
    EXPECT_EQ(length(0)->toolTip(), "");  // "8" fits

    // Typed over and left, a long length shows its start again.
    length(0)->setFocus(Qt::TabFocusReason);  // which selects the whole text
    QTest::keyClicks(length(0), "1000");
    // Typing replaces the selection, leaving the cursor after four characters.
    EXPECT_EQ(length(0)->cursorPosition(), 4);
    QTest::keyClick(length(0), Qt::Key_Tab);
    EXPECT_EQ(length(0)->cursorPosition(), 0);
    EXPECT_EQ(length(0)->toolTip(), "1000");
}

TEST_F(SequencerWindowTest, TheThumbOfEveryPitchValueLiesOnItsGridLine) {
    for (int i : {0, 14}) {
        QScrollBar* pitchBar = bar(i);
        // Every value from kLowestPitch to kHighestPitch is laid out with the style, without
        // moving the bar.
        for (int value = kLowestPitch; value <= kHighestPitch; ++value) {
            QStyleOptionSlider option;
            option.initFrom(pitchBar);
            option.orientation = Qt::Vertical;
            option.minimum = pitchBar->minimum();
            option.maximum = pitchBar->maximum();
            option.sliderPosition = value;
            option.sliderValue = value;
            option.singleStep = pitchBar->singleStep();
            option.pageStep = pitchBar->pageStep();
            const QRect thumb = pitchBar->style()->subControlRect(
                QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, pitchBar);
            // The thumb's centre in client coordinates: the bar's top plus the thumb's centre
            // within the bar.
            const double centre = pitchBar->y() + thumb.top() + thumb.height() / 2.0;
            auto* line = control<LineControl>(QString("Line1(%1)").arg(value + 12));
            EXPECT_NEAR(centre, pixels(line->y1()), 1.0) << "bar " << i << ", value " << value;
        }
    }
}

TEST_F(SequencerWindowTest, ClosingDuringPlayStopsTheSoundAtOnce) {
    makeToneAndOpen();
    window->playForwards();
    window->onStepTimerTick();
    window->close();
    // Closing during play records the stop as an empty entry after steps 0 and 1.
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), pitchFile(-2), ""}));
    EXPECT_FALSE(window->stepTimer().isTicking());

    // Closed when nothing plays, it leaves the synthesizer's tone sounding.
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    player.played.clear();
    window->close();
    EXPECT_TRUE(player.played.empty());
}

TEST_F(SequencerWindowTest, ClosingDuringReversEndsEveryReversAtItsNextPass) {
    makeToneAndOpen();
    // The same nesting as with Stop: a Revers from the first pass and a close of the sequencer in
    // the third.
    duringPass = [this] {
        if (messagePasses == 1) window->playBackwards();  // a Revers inside the first
        if (messagePasses == 3) window->close();
    };
    window->playBackwards();
    // Step 10 once from each Revers, the sound stopped, then nothing: no further step, no
    // null.dat, and the tempo put back by the closing does not make it play on.
    EXPECT_EQ(player.played, (std::vector<std::string>{pitchFile(0), pitchFile(0), ""}));
    EXPECT_EQ(messagePasses, 3);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SequencerWindowTest, MakeSaysAFolderIsInTheWayBeforeAskingAboutReplacingIt) {
    makeToneAndOpen();
    // A folder stands where the output file goes. Make shows one message about a folder and asks
    // nothing, though Yes is scripted, and the folder stays.
    std::filesystem::create_directories(appDir() + "Mkfile/seq.wav");
    dialogs.answers = {true};
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("フォルダー")) << dialogs.messages[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(appDir() + "Mkfile/seq.wav"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

TEST_F(SequencerWindowTest, MakeSaysAFileStandsWhereThePitchFolderMustBe) {
    makeToneAndOpen();
    const std::string pitchFolder = appDir() + "tonetmp";
    std::filesystem::remove_all(pitchFolder);
    // A file stands where tonetmp must be. Make reports a folder it cannot make, leaves the file's
    // ten bytes and writes no output.
    testing::writeBytes(pitchFolder, std::vector<std::uint8_t>(10, 7));
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].toStdString(),
              "フォルダーを作成できません。\n" + pitchFolder +
                  "\nフォルダーを作る場所に同じ名前のファイルがあります。");
    EXPECT_EQ(readAll(pitchFolder), std::vector<std::uint8_t>(10, 7));
    EXPECT_FALSE(std::filesystem::exists(appDir() + "Mkfile/seq.wav"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

TEST_F(SequencerWindowTest, ATempoTooLargeNamesItsBox) {
    // A value beyond any double is refused with a message that starts by naming the tempo box.
    tempo()->setText("1e999");
    window->playForwards();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Tempo")) << dialogs.messages[0].toStdString();
}

// Files saved under any case of their extension, refused drops and the save dialog.

TEST_F(SequencerWindowTest, APatternSavedUnderAnyCaseOfItsExtensionOpensAgain) {
    makeToneAndOpen();
    // "legacySQF" has always opened as a sequence file, without the dot; it still does.
    for (const char* name : {"mysong.sqf", "Song.Sqf", "OLD.SQF", "legacySQF"}) {
        const auto file = folder / name;
        window->setStep(4, Step{-7, "2", 2});
        dialogs.chosenFiles = {QString::fromStdString(file.string())};
        // Command2 is Save, which writes to the scripted path.
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
        // Saved under the name as typed: its case kept, no extension added.
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
        window->setStep(4, Step{3, "16", 0});
        // Step 4 was changed first, so the loaded values show through.
        dropFileByName(*window, file);
        EXPECT_EQ(window->step(4).pitch, -7) << name;
        EXPECT_EQ(window->step(4).length, "2") << name;
        EXPECT_EQ(window->step(4).enabled, 2) << name;
        EXPECT_EQ(window->lastSequenceFile().path, file) << name;
        EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav") << name;
    }
    std::set<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.is_regular_file()) saved.insert(entry.path().filename().string());
    }
    // Only the four saved names are regular files in the folder: none got an extension or a new
    // case.
    EXPECT_EQ(saved, (std::set<std::string>{"mysong.sqf", "Song.Sqf", "OLD.SQF", "legacySQF"}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    // Every save proposed KSQ.SQF with the same filter.
    EXPECT_EQ(dialogs.proposedNames, QStringList(4, "KSQ.SQF"));
    EXPECT_EQ(dialogs.saveFilters,
              QStringList(4, "シーケンスファイル (*.SQF *.sqf);;すべてのファイル (*)"));
}

TEST_F(SequencerWindowTest, ARefusedDropLeavesTheSourceItsBoxAndTheTableAsTheyWere) {
    makeToneAndOpen();
    const auto table = readAll(pitchFile(5));
    // The source before any drop.
    const std::string tone = appDir() + "WavData/Kosc.wav";
    testing::writeBytes(folder / "notes.txt", std::vector<std::uint8_t>(30, 'x'));
    testing::writeBytes(folder / "songsqf", std::vector<std::uint8_t>(30, 'x'));
    auto compressed = testing::wavFile(8000, std::vector<std::uint8_t>(10, 128));
    compressed[20] = 2;
    testing::writeBytes(folder / "adpcm.wav", compressed);
    // Its format code passes, but the table cannot be built from its data size.
    auto streamed = testing::wavFile(8000, std::vector<std::uint8_t>(10, 128));
    writeLittleEndian32(streamed, 40, 0xFFFFFFFFu);
    testing::writeBytes(folder / "streamed.wav", streamed);
    const char* format = "８ビットモノラルのＷＡＶファイルしか対応していません。";
    // missing.wav is never written, so dropping a missing file is refused as well.
    const struct {
        const char* name;
        std::string message;  // empty: any message
    } cases[] = {
        {"notes.txt", format},
        {"songsqf", std::string(format) +
                        "\nシーケンスファイルとして読み込むのは、名前が「.sqf」（大文字・小文字を"
                        "問わない）か、大文字の「SQF」で終わるファイルだけです。"},
        {"adpcm.wav", format},
        {"streamed.wav", ""},
        {"missing.wav", ""},
    };
    for (const auto& c : cases) {
        // Cleared so each case shows exactly its own message.
        dialogs.messages.clear();
        dropFileByName(*window, folder / c.name);
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(dialogs.messages[0].toStdString(), c.message);
        }
        // The box names the sound that Play and Make still use.
        EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "Kosc.wav") << c.name;
        // The box's Tag property holds the full source path beside the shown name.
        EXPECT_EQ(control<QPlainTextEdit>("Text1")->property("Tag").toString().toStdString(), tone);
        EXPECT_EQ(window->sourcePath(), tone) << c.name;
        EXPECT_EQ(readAll(pitchFile(5)), table) << c.name;
    }

    // A sound it takes becomes the source as before, and a later refusal keeps that one.
    const auto drum = folder / "drum.wav";
    testing::writeBytes(drum, testing::wavFile(11025, std::vector<std::uint8_t>(100, 200)));
    dropFileByName(*window, drum);
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "drum.wav");
    dropFileByName(*window, folder / "notes.txt");
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "drum.wav");
    EXPECT_EQ(window->sourcePath(), drum.string());
}

TEST_F(SequencerWindowTest, TheSaveDialogListsSequenceFilesAndSavesTheNameAsTyped) {
    // Qt's own dialog, as a desktop without a dialog of its own shows it. It keeps its state
    // in the user's settings: here in the test's folder.
    const TemporaryFolder settings;
    // XDG_CONFIG_HOME points the dialog's kept state into the temporary settings folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.path().string()));
    DesktopDialogs desktop;
    // DesktopDialogs instead of the scripted ones, so the Qt file dialog really appears.
    SequencerWindow real(
        SequencerWindow::Services{player, shell, desktop, appDir(), [] {}, [](std::int64_t) {},
                                  [] { return false; }, appDir()},
        nullptr);
    const std::vector<std::uint8_t> bytes(2000, 'x');
    for (const char* name : {"old.SQF", "other.sqf", "drum.wav", "bell.kst"}) {
        testing::writeBytes(folder / name, bytes);
    }
    // A size of more than a hundred MiB, in a file that takes no room.
    std::filesystem::resize_file(folder / "old.SQF", 123456789);
    const bool shown = testing::answerFileDialog(
        [&] { real.saveSequenceFile(); },
        [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.nameFilters().join(";;").toStdString(),
                      "シーケンスファイル (*.SQF *.sqf);;すべてのファイル (*)");
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            EXPECT_EQ(name->text().toStdString(), "KSQ.SQF");
            // The listing fills in after the dialog shows, so the test waits until both sequence
            // files are listed and no cell is cut.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return testing::listedFileNames(dialog).size() == 2 &&
                       testing::cutFileDialogCells(dialog).empty();
            }));
            QStringList listed = testing::listedFileNames(dialog);
            listed.sort();
            // The filter lists old.SQF and other.sqf, not drum.wav or bell.kst.
            EXPECT_EQ(listed.join("|").toStdString(), "old.SQF|other.sqf");
            EXPECT_EQ(testing::cutFileDialogCells(dialog), std::vector<std::string>{});
            // The typed lowercase name is saved as typed.
            name->setText("mysong.sqf");
            QTest::keyClick(name, Qt::Key_Return);
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(real.lastSequenceFile().path, folder / "mysong.sqf");
    EXPECT_TRUE(std::filesystem::exists(folder / "mysong.sqf"));
}

// The checks the window shares with the command line: what a sound and a sequence file must be,
// and a tempo at which a pattern still has a sample.

TEST_F(SequencerWindowTest, MakeRefusesATempoAtWhichNoStepLastsOneSample) {
    makeToneAndOpen();
    // At 1e308, 60000 / tempo ms is far below one sample at 22050 Hz for any step, so Make refuses
    // before writing.
    tempo()->setText("1e308");
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(
        dialogs.messages[0],
        "どのステップも 1 サンプルより短くなります。テンポを下げるか、長さを長くしてください。");
    EXPECT_FALSE(std::filesystem::exists(appDir() + "Mkfile/seq.wav"));
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
}

TEST_F(SequencerWindowTest, ADroppedSoundThatIsNotEightBitMonoPcmKeepsTheTable) {
    makeToneAndOpen();
    const auto table = readAll(pitchFile(0));
    struct Case {
        const char* name;
        std::size_t offset;  // of the header byte changed
        std::uint8_t value;
    };
    const Case cases[] = {
        {"16bit.wav", 34, 16},  // bits per sample; byte 20 is still 1
        {"stereo.wav", 22, 2},  // channels
        {"mulaw.wav", 21, 1},   // format code 0x0101: its low byte is 1 too
    };
    for (const Case& c : cases) {
        // Each case starts from a valid 8-bit mono WAV and changes one header byte.
        auto bytes = testing::wavFile(11025, std::vector<std::uint8_t>(100, 200));
        bytes[c.offset] = c.value;
        testing::writeBytes(folder / c.name, bytes);
        dropFileByName(*window, folder / c.name);
        ASSERT_FALSE(dialogs.messages.isEmpty()) << c.name;
        EXPECT_EQ(dialogs.messages.last(), "８ビットモノラルのＷＡＶファイルしか対応していません。")
            << c.name;
        EXPECT_EQ(readAll(pitchFile(0)), table) << c.name;
    }
    EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(SequencerWindowTest, ADroppedFileThatIsNoSequenceFileChangesNoStep) {
    makeToneAndOpen();
    window->setStep(3, Step{7, "4", 2});
    const Pattern before = window->pattern();
    // Messages are the heading, the full path and the reason.
    const std::string notASequence = "シーケンスファイルではありません。\n";
    const std::string noSection =
        "\n[Ksequence]、[freq]、[len]、[enable] のどのセクションもありません。";
    auto put = [this](const char* name, const std::string& content) {
        testing::writeBytes(folder / name,
                            std::vector<std::uint8_t>(content.begin(), content.end()));
    };
    put("empty.SQF", "");
    // Arbitrary bytes with a zero among them; sizeof minus one keeps that zero and drops only the
    // terminator.
    constexpr char kRandom[] = "\x93\x01[\xff]\n\x7f=\x00len";
    put("random.SQF", std::string(kRandom, sizeof kRandom - 1));
    put("tone.SQF", "[Ktone]\nversion=1.1.1\nBaseFreq=440\n");
    put("huge.SQF", "[freq]\n0=5\n");
    // 4 GiB, far above the 2 MiB limit.
    std::filesystem::resize_file(folder / "huge.SQF", std::uint64_t{4} << 30);
    // A link to itself, so following it loops.
    std::filesystem::create_symlink("loop.SQF", folder / "loop.SQF");
    struct Case {
        const char* name;
        std::string heading;
        std::string reason;
    };
    const Case cases[] = {
        {"empty.SQF", notASequence, noSection},
        {"random.SQF", notASequence, noSection},
        {"tone.SQF", notASequence, noSection},
        {"huge.SQF", notASequence,
         "\nファイルが大きすぎます。シーケンスファイルは 2 MiB までです。"},
        {"missing.SQF", "シーケンスファイルがありません。\n", ""},
        {"loop.SQF", "ファイルを読み込めません。\n",
         "\nシンボリックリンクが循環しているか、多すぎます。"},
    };
    for (const Case& c : cases) {
        dropFileByName(*window, folder / c.name);
        ASSERT_FALSE(dialogs.messages.isEmpty()) << c.name;
        EXPECT_EQ(dialogs.messages.last().toStdString(),
                  c.heading + (folder / c.name).string() + c.reason);
        dialogs.messages.clear();
        for (int i = 0; i < kStepCount; ++i) {
            EXPECT_EQ(window->step(i).pitch, before[i].pitch) << c.name << " step " << i;
            EXPECT_EQ(window->step(i).length, before[i].length) << c.name << " step " << i;
            EXPECT_EQ(window->step(i).enabled, before[i].enabled) << c.name << " step " << i;
        }
    }

    // A hand-written file with only some of the sections loads.
    put("lengths.SQF", "[len]\n0=4\n");
    dropFileByName(*window, folder / "lengths.SQF");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->step(0).length, "4");
    // Sections left out read as 0 for every step, so step 3 gets length "0" and state 0.
    EXPECT_EQ(window->step(3).length, "0");
    EXPECT_EQ(window->step(3).enabled, 0);
}

// The Edit menu: the history of the controls, and the pattern as text on the clipboard.

QAction* item(SequencerWindow& window, const char* name) {
    // A missing item records a failure and returns null.
    auto* found = window.findChild<QAction*>(name);
    if (!found) ADD_FAILURE() << "no menu item " << name;
    return found;
}

// What the controls the history keeps hold.
struct KeptValues {
    Pattern steps;
    QString tempo;
    QString outputName;
};

KeptValues keptValues(SequencerWindow& window) {
    // A snapshot of the pattern, the tempo box and the output name box.
    return {window.pattern(), window.findChild<QLineEdit*>("Text2")->text(),
            window.findChild<QLineEdit*>("Text3")->text()};
}

void expectSameValues(const KeptValues& actual, const KeptValues& expected) {
    // Compared field by field, so a failure names the step.
    for (int i = 0; i < kStepCount; ++i) {
        EXPECT_EQ(actual.steps[i].pitch, expected.steps[i].pitch) << "step " << i;
        EXPECT_EQ(actual.steps[i].length, expected.steps[i].length) << "step " << i;
        EXPECT_EQ(actual.steps[i].enabled, expected.steps[i].enabled) << "step " << i;
    }
    EXPECT_EQ(actual.tempo, expected.tempo);
    EXPECT_EQ(actual.outputName, expected.outputName);
}

TEST_F(SequencerWindowTest, TheEditMenuLiesInABarAboveTheDesignedClientArea) {
    makeToneAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* menuBar = control<QMenuBar>("menuBar");
    ASSERT_EQ(menuBar->actions().size(), 3);  // Edit, Play, then View
    EXPECT_EQ(menuBar->actions()[2]->text(), "View");
    QMenu* editMenu = control<QMenu>("Edit");
    ASSERT_TRUE(editMenu);
    EXPECT_EQ(menuBar->actions().first(), editMenu->menuAction());
    EXPECT_EQ(editMenu->title(), "Edit");
    QStringList items;
    for (QAction* action : editMenu->actions()) {
        if (action->isSeparator()) continue;
        QStringList keys;
        for (const QKeySequence& keySequence : action->shortcuts()) keys << keySequence.toString();
        items << action->text() + " " + keys.join(", ");
    }
    // Redo carries two shortcuts, Ctrl+Shift+Z and Ctrl+Y.
    EXPECT_EQ(items, (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z, Ctrl+Y",
                                  "Copy pattern Ctrl+Shift+C", "Paste pattern Ctrl+Shift+V"}));
    // The designed menus stay hidden, out of the bar.
    for (const char* name : {"fl", "ab", "hlp"}) {
        EXPECT_FALSE(control<QMenu>(name)->isVisible()) << name;
        EXPECT_FALSE(menuBar->actions().contains(control<QMenu>(name)->menuAction())) << name;
    }

    // The client area lies below the bar, as large as the window was made for it, with the
    // designed places.
    auto* client = control<QWidget>("client");
    // The bar spans the window's width at its preferred height, and the client takes the rest.
    EXPECT_EQ(menuBar->geometry(), QRect(0, 0, window->width(), menuBar->sizeHint().height()));
    EXPECT_EQ(client->geometry(),
              QRect(0, menuBar->height(), window->width(), window->height() - menuBar->height()));
    EXPECT_EQ(control<QLabel>("Label4")->geometry(),
              QRect(pixels(5520), pixels(2640), pixels(255), pixels(255)));
    // Step 14's switch ends just above design row 5100, inside the client.
    EXPECT_EQ(check(14)->geometry().bottom(), pixels(4845 + 255) - 1);
    EXPECT_LT(check(14)->geometry().bottom(), client->height());
    // Nothing covers the grid: the centre line shows green in the window.
    const QImage shown = window->grab().toImage();
    // Row 2772 is the centre line, offset by the bar's height in the window's grab.
    EXPECT_EQ(shown.pixelColor(100, menuBar->height() + pixels(2772)), QColor(0, 255, 0));
}

TEST_F(SequencerWindowTest, UndoAndRedoGoThroughEveryKindOfStepAndMakeRendersTheSameBytes) {
    makeToneAndOpen();
    activate(*synthesizer, *window);
    // Replaces the output each time through the scripted Yes and returns its bytes.
    auto make = [this] {
        dialogs.answers = {true};
        QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
        return readAll(appDir() + "Mkfile/" + control<QLineEdit>("Text3")->text().toStdString());
    };
    // Tab focus selects all, so the typing replaces it; the commit key is Return or Tab.
    auto type = [](QLineEdit* box, const char* text, Qt::Key commit) {
        box->setFocus(Qt::TabFocusReason);  // which selects the whole text
        QTest::keyClicks(box, text);
        QTest::keyClick(box, commit);
    };
    // Greys step 0 and sets lengths "08" and "8.50", which load as "8" and "8.5".
    const std::string song = "[freq]\n0=-5\n[len]\n0=08\n1=8.50\n[enable]\n0=2\n13=1\n";
    testing::writeBytes(folder / "song.SQF", std::vector<std::uint8_t>(song.begin(), song.end()));
    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"Pitch",
         [&] {
             bar(5)->setFocus();
             QTest::keyClick(bar(5), Qt::Key_Down);
         }},
        {"Length", [&] { type(length(2), "04", Qt::Key_Return); }},
        {"Tempo", [&] { type(tempo(), "150", Qt::Key_Tab); }},
        {"Switch", [&] { QTest::keyClick(check(12), Qt::Key_Space); }},
        {"Random pitches", [&] { control<QPushButton>("Command5")->click(); }},
        {"Random lengths", [&] { control<QPushButton>("Command6")->click(); }},
        {"Load", [&] { dropFileByName(*window, folder / "song.SQF"); }},
        {"Reset lengths", [&] { control<QPushButton>("Command8")->click(); }},
        {"Reset pitches", [&] { control<QPushButton>("Command7")->click(); }},
        {"Paste",
         [&] {
             // The text before the section is skipped. The paste greys step 1 and sets step 3's
             // length to 32.
             QGuiApplication::clipboard()->setText("ok:\r\n[len]\r\n3=32\r\n[enable]\r\n1=2\r\n");
             item(*window, "PastePattern")->trigger();
         }},
        {"Name", [&] { type(control<QLineEdit>("Text3"), "other.wav", Qt::Key_Return); }},
    };
    // values[n] is the state before edit n and values[n + 1] the state after it; rendered holds
    // Make's bytes for each.
    std::vector<KeptValues> values{keptValues(*window)};
    std::vector<std::vector<std::uint8_t>> rendered{make()};
    for (const auto& edit : edits) {
        edit.edit();
        ASSERT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
        EXPECT_EQ(item(*window, "Undo")->text(), QString("Undo ") + edit.name);
        values.push_back(keptValues(*window));
        rendered.push_back(make());  // Make is no step
    }
    const int steps = static_cast<int>(std::size(edits));
    EXPECT_EQ(window->history().count(), steps);
    EXPECT_EQ(values[2].steps[2].length, "04");  // as typed
    EXPECT_EQ(values[7].steps[0].enabled, 2);    // greyed by the file
    EXPECT_EQ(values[10].steps[1].enabled, 2);   // and by the pasted text

    // Undo walks back through all eleven steps. After each, the values and the rendered bytes
    // match the state before that edit, and Redo names it.
    for (int n = steps - 1; n >= 0; --n) {
        SCOPED_TRACE(edits[n].name);
        window->undo();
        EXPECT_EQ(item(*window, "Redo")->text(), QString("Redo ") + edits[n].name);
        expectSameValues(keptValues(*window), values[n]);
        EXPECT_EQ(make(), rendered[n]);
    }
    EXPECT_FALSE(item(*window, "Undo")->isEnabled());
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo");
    // Redo walks forward again to the state after each edit.
    for (int n = 0; n < steps; ++n) {
        SCOPED_TRACE(edits[n].name);
        item(*window, "Redo")->trigger();
        expectSameValues(keptValues(*window), values[n + 1]);
        EXPECT_EQ(make(), rendered[n + 1]);
    }
    EXPECT_FALSE(item(*window, "Redo")->isEnabled());
}

// Sends a key of the keyboard held down on `control`: a press, the presses and releases the
// keyboard repeats while it is held, and the release.
void holdKey(QWidget* control, Qt::Key key, int repeats) {
    auto send = [control, key](QEvent::Type type, bool repeated) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeated);
        QCoreApplication::sendEvent(control, &event);
    };
    // The repeat flag is set only on the inner events, so the widget sees one held press.
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

// Turns the mouse wheel on `bar` by `notches`, towards the bottom for positive ones.
void turnWheel(QScrollBar* bar, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) {
        const QPointF centre = QRectF(bar->rect()).center();
        // An angle delta of 120 is one notch, and a negative one turns towards the bottom.
        QWheelEvent wheel(centre, bar->mapToGlobal(centre), QPoint(),
                          QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
    }
}

TEST_F(SequencerWindowTest, APitchBarChangeIsOneStepFromPressToReleaseHoweverOftenItRepeats) {
    activate(*synthesizer, *window);
    QScrollBar* pitch = bar(5);  // 5 at first
    pitch->setFocus();
    // Three pixels above the bottom edge lies on the lower arrow.
    const QPoint bottomArrow(pitch->width() / 2, pitch->height() - 3);
    // Where the thumb is drawn for the bar's current value, laid out by the style as the bar draws
    // it.
    auto thumbCentre = [pitch] {
        QStyleOptionSlider option;
        option.initFrom(pitch);
        option.orientation = Qt::Vertical;
        option.minimum = pitch->minimum();
        option.maximum = pitch->maximum();
        option.sliderPosition = option.sliderValue = pitch->value();
        option.singleStep = option.pageStep = 1;
        return pitch->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, pitch)
            .center();
    };
    // After each gesture the value and history count are checked. Wheel turns merge while the
    // pointer stays: 5 to 8 is step six, back to 6 stays step six, and back to 5, where it began,
    // removes it. A Leave between turns splits them into steps six and seven.
    const struct {
        const char* gesture;
        std::function<void()> act;
        int value;  // afterwards
        int steps;  // in the history afterwards
    } cases[] = {
        {"a key held down", [&] { holdKey(pitch, Qt::Key_Down, 3); }, 9, 1},
        {"two presses of a key",
         [&] {
             QTest::keyClick(pitch, Qt::Key_Up);
             QTest::keyClick(pitch, Qt::Key_Up);
         },
         7, 3},
        {"an arrow held down with the mouse",
         [&] {
             QTest::mousePress(pitch, Qt::LeftButton, {}, bottomArrow);
             // What the bar's repeat timer does while the button stays down.
             pitch->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             pitch->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             QTest::mouseRelease(pitch, Qt::LeftButton, {}, bottomArrow);
         },
         10, 4},
        {"the thumb dragged five lines up",
         [&] {
             const QPoint from = thumbCentre();
             const QPoint to = from - QPoint(0, qRound(5 * pitch->height() / 28.8));
             QTest::mousePress(pitch, Qt::LeftButton, {}, from);
             // A first small move starts the drag before the full move.
             QTest::mouseMove(pitch, from - QPoint(0, 3));
             QTest::mouseMove(pitch, to);
             QTest::mouseRelease(pitch, Qt::LeftButton, {}, to);
         },
         5, 5},
        {"a turn of the wheel", [&] { turnWheel(pitch, 3); }, 8, 6},
        {"the same turn going back", [&] { turnWheel(pitch, -2); }, 6, 6},
        {"a turn back to where it began is no step", [&] { turnWheel(pitch, -1); }, 5, 5},
        {"two turns with the pointer leaving between",
         [&] {
             turnWheel(pitch, 1);
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(pitch, &leave);
             turnWheel(pitch, 1);
         },
         7, 7},
    };
    // Each case starts from the value the one before left.
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(pitch->value(), c.value) << c.gesture;
        EXPECT_EQ(window->history().count(), c.steps) << c.gesture;
        EXPECT_EQ(label(5), QString::number(-c.value)) << c.gesture;
    }
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Pitch");
    // Undo, here by its key, goes back one step at a time.
    const int before[] = {5, 9, 8, 7, 10, 5, 6};
    for (int n = window->history().count() - 1; n >= 0; --n) {
        // Ctrl+Z with the focus on the bar undoes a window step.
        QTest::keyClick(pitch, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(pitch->value(), before[n]) << n;
    }
    EXPECT_EQ(label(5), "-5");
    EXPECT_FALSE(item(*window, "Undo")->isEnabled());
}

TEST_F(SequencerWindowTest, ATypedTextIsAStepOnceCommittedAndTheBoxesKeepTheirKeys) {
    activate(*synthesizer, *window);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto& history = window->history();
    QLineEdit* box = length(2);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, "32");
    EXPECT_EQ(history.count(), 0);  // typed, not committed
    // Inside the box Ctrl+Z takes back the typing, as in any text box.
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "8");
    EXPECT_EQ(history.count(), 0);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "32");
    // Enter commits the text: one step, named Length.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Length");

    // Ctrl+C and Ctrl+V copy and paste the box's text, and leaving the box commits it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "32");
    tempo()->setFocus(Qt::TabFocusReason);
    // Ctrl+V pastes text into the tempo box, but nothing is recorded until the box is left.
    QTest::keyClick(tempo(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tempo()->text(), "32");
    EXPECT_EQ(history.count(), 1);
    QTest::keyClick(tempo(), Qt::Key_Tab);
    EXPECT_EQ(history.count(), 2);
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Tempo");

    // With Shift they copy and paste the pattern, from inside a box too.
    auto* name = control<QLineEdit>("Text3");
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // patternText with tempo "32", the committed tempo.
    EXPECT_EQ(clipboard->text().toStdString(), patternText(window->pattern(), "32"));
    Pattern other = window->pattern();
    other[2].length = "1";
    clipboard->setText(QString::fromStdString(patternText(other)));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->step(2).length, "1");
    // The output name box stays as it was; the paste changes the pattern only.
    EXPECT_EQ(name->text(), "seq.wav");
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Paste");

    // Outside the boxes the keys undo and redo the window's steps.
    bar(0)->setFocus();
    // Ctrl+Z undoes the paste and Ctrl+Y redoes it. Two more undos take back the paste and the
    // tempo, and Ctrl+Shift+Z redoes the tempo, so all three steps stay in the history.
    QTest::keyClick(bar(0), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->step(2).length, "32");
    QTest::keyClick(bar(0), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window->step(2).length, "1");
    QTest::keyClick(bar(0), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(bar(0), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tempo()->text(), "180");
    QTest::keyClick(bar(0), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tempo()->text(), "32");
    EXPECT_EQ(history.count(), 3);
}

TEST_F(SequencerWindowTest, CopyPatternGivesTheTextSaveWritesAndPasteTakesItFromAMessage) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    window->setStep(3, Step{7, "08", 2});
    // A length with spaces round it.
    window->setStep(9, Step{-12, " 4 ", 0});
    item(*window, "CopyPattern")->trigger();
    const QString copied = clipboard->text();
    const auto saved = folder / "new.SQF";
    dialogs.chosenFiles = {QString::fromStdString(saved.string())};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    // Copy gives exactly the bytes Save writes.
    EXPECT_EQ(copied.toStdString(), text(saved));
    EXPECT_EQ(window->history().count(), 0);  // neither Copy nor Save is a step

    // Pasted back from a chat message in CRLF lines, it reads as the saved file loads.
    window->close();  // back to the designed pattern, with no history
    // Wrapped in chat text and CRLF lines.
    clipboard->setText("Try this:\r\n" + copied.split('\n').join("\r\n") + "\r\nbye");
    item(*window, "PastePattern")->trigger();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    // The saved file read back is the reference for the pasted state.
    const Result<Pattern> fromFile = loadSequence(saved);
    ASSERT_TRUE(fromFile);
    expectSameValues(keptValues(*window), {*fromFile, "180", "seq.wav"});
    // "08" reads back as "8", and state 2 shows as partly checked.
    EXPECT_EQ(window->step(3).length, "8");
    EXPECT_EQ(check(3)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Paste");
    EXPECT_EQ(window->history().count(), 1);
}

TEST_F(SequencerWindowTest, ClipboardTextWithoutAPatternIsRefusedAndChangesNothing) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const std::string heading = "クリップボードのテキストはパターンではありません。\n";
    const std::string noSection =
        heading + "[Ksequence]、[freq]、[len]、[enable] のどのセクションもありません。";
    // The last case holds the pattern followed by 2 MiB of other text, over the limit.
    const struct {
        const char* name;
        QString text;
        std::string message;
    } cases[] = {
        {"empty", "", noSection},
        {"a chat message", "see the [freq] section of my pattern", noSection},
        {"a tone file", "[Ktone]\r\nversion=1.1.1\r\nBaseFreq=440\r\n", noSection},
        {"too large", "[freq]\n0=5\n" + QString(2 * 1024 * 1024, 'x'),
         heading + "テキストが大きすぎます。シーケンスファイルは 2 MiB までです。"},
    };
    window->setStep(4, Step{3, "2", 2});
    const KeptValues before = keptValues(*window);
    for (const auto& c : cases) {
        dialogs.messages.clear();
        clipboard->setText(c.text);
        item(*window, "PastePattern")->trigger();
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        EXPECT_EQ(dialogs.messages[0].toStdString(), c.message) << c.name;
        expectSameValues(keptValues(*window), before);
    }
    // A refused paste records no step, not even the change made before it.
    EXPECT_EQ(window->history().count(), 0);

    // A length no file can hold is not copied either; the clipboard keeps its text.
    clipboard->setText("kept");
    // Step index 4, shown as step 5 in the message.
    length(4)->setText("8\n0=1");
    item(*window, "CopyPattern")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1], "ステップ 5 の長さをコピーできません。\n改行が入っています。");
    EXPECT_EQ(clipboard->text(), "kept");
}

TEST_F(SequencerWindowTest, LoadingAFileIsOneStepAndMakeSavePlayAndASourceAreNone) {
    makeToneAndOpen();
    const std::string song = "[freq]\n0=-5\n[enable]\n0=2\n";
    testing::writeBytes(folder / "song.SQF", std::vector<std::uint8_t>(song.begin(), song.end()));
    testing::writeBytes(folder / "drum.wav",
                        testing::wavFile(11025, std::vector<std::uint8_t>(100, 200)));
    const auto& history = window->history();
    dialogs.answers = {true};
    // Make, Save, Play, a tick, Revers, a source drop and a refused load: none of them is a step.
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    dialogs.chosenFiles = {QString::fromStdString((folder / "saved.SQF").string())};
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    window->playForwards();
    window->onStepTimerTick();
    window->playBackwards();
    dropFileByName(*window, folder / "drum.wav");
    // The refused drop gives the only message.
    dropFileByName(*window, folder / "missing.SQF");  // refused
    EXPECT_EQ(control<QPlainTextEdit>("Text1")->toPlainText(), "drum.wav");
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(history.count(), 0);

    // Closed and opened again for a file named on the command line or handed over.
    window->close();
    // openWithFiles loads the sequence file as one step named Load.
    window->openWithFiles(
        *synthesizer,
        {QUrl::fromLocalFile(QString::fromStdString((folder / "song.SQF").string()))});
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo Load");
    EXPECT_EQ(window->step(0).enabled, 2);
    window->undo();
    EXPECT_EQ(window->step(0).pitch, 0);
    // Undo brings step 0 back to the designed pitch 0, switched on.
    EXPECT_EQ(window->step(0).enabled, 1);
}

TEST_F(SequencerWindowTest, ClosingTheWindowForgetsItsHistory) {
    makeToneAndOpen();
    control<QPushButton>("Command5")->click();
    control<QPushButton>("Command6")->click();
    EXPECT_EQ(window->history().count(), 2);
    window->close();
    QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    // The designed pattern is back, with nothing to undo into the pattern closed away.
    EXPECT_EQ(window->history().count(), 0);
    EXPECT_FALSE(item(*window, "Undo")->isEnabled());
    EXPECT_FALSE(item(*window, "Redo")->isEnabled());
    EXPECT_EQ(item(*window, "Undo")->text(), "Undo");
    EXPECT_EQ(length(0)->text(), "8");
}

TEST_F(SequencerWindowTest, TheHistoryKeepsTheLastThousandSteps) {
    std::vector<int> firstPitches;
    // kHistoryLimit + 5 presses of random pitches, so the steps of the first five presses fall out
    // of the history.
    for (int press = 0; press < SequencerWindow::kHistoryLimit + 5; ++press) {
        control<QPushButton>("Command5")->click();
        // Bars 0 and 14 as the fifth press, index 4, left them; a full undo returns there.
        if (press == 4) firstPitches.push_back(bar(0)->value());
        if (press == 4) firstPitches.push_back(bar(14)->value());
    }
    EXPECT_EQ(window->history().count(), SequencerWindow::kHistoryLimit);
    while (window->history().canUndo()) window->undo();
    // Back at the fifth press; the four before it are forgotten.
    EXPECT_EQ(bar(0)->value(), firstPitches[0]);
    EXPECT_EQ(bar(14)->value(), firstPitches[1]);
}

TEST_F(SequencerWindowTest, SpeaksTheLanguageChosenInTheSynthesizerWindowAtOnce) {
    // Held to the end of the test; the Japanese tips are checked straight after construction.
    const testing::WindowsLanguageForTest speaking(text::Language::Japanese);
    auto tips = [this] {
        QStringList shown;
        for (const char* name : {"Text1", "Command3", "Command4", "Command1", "Command2"}) {
            shown << control<QWidget>(name)->toolTip();
        }
        return shown.join(" | ").toStdString();
    };
    const std::string japanese =
        "設定ファイルまたは、ＷＡＶファイルをドロップ | 再生 | 逆再生 | ＷＡＶファイルを作成 | "
        "現在の設定をファイルに保存";
    EXPECT_EQ(tips(), japanese);
    synthesizer->show();
    window->show();
    synthesizer->findChild<QAction*>("LanguageEnglish")->trigger();
    // Processing events lets the change reach the sequencer window.
    QCoreApplication::processEvents();
    EXPECT_EQ(tips(),
              "Drop a settings file or a WAV file | Play the steps | Play the steps backwards | "
              "Make a WAV file | Save the current settings to a file");
    // The help message, then a refused copy that names step index 2 as step 3.
    window->findChild<QAction*>("hlpCommand")->trigger();
    length(2)->setText("8\n0=1");
    item(*window, "CopyPattern")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[0], "Works with 8-bit mono WAV files.");
    EXPECT_TRUE(dialogs.messages[1].startsWith("Cannot copy the length of step 3.\n"))
        << dialogs.messages[1].toStdString();
    // Nothing is chosen, so the save dialog is cancelled, but its filter was already given in
    // English.
    window->saveSequenceFile();  // cancelled
    EXPECT_EQ(dialogs.saveFilters, QStringList{"Sequence files (*.SQF *.sqf);;All files (*)"});

    synthesizer->findChild<QAction*>("LanguageJapanese")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(tips(), japanese);
}

}  // namespace
}  // namespace ksynth
