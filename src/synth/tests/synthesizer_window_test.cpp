/*
 * Drives SynthesizerWindow through its Qt controls, each found by object name, with recording
 * fakes for the sound player, shell, file dialogs and sequencer. newWindow wires the window's
 * services to the fixture: each message pass increments messagePasses and may run duringPass, and
 * the program counts as ended once programEnds is non-zero. Results are read back from the
 * controls, the fakes' logs, the tone file on disk and the undo stack. Derived fixtures add
 * gestures (keys, wheel, drags, drops), lock and context-menu helpers, and language switching, and
 * they activate the window on construction so keyboard events reach it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/Controls.h"
#include "platform/Language.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"
#include "testing/WindowChecks.h"
#include "testing/WindowsLanguageForTest.h"

namespace ksynth {
namespace {

using testing::canonicalHeader;
using testing::readAll;
using testing::TemporaryFolder;

// Counts the window's calls through the sequencer link. visible decides whether a make calls
// afterMake at all, and afterMake also records whether the busy label was showing at that moment.
class RecordingSequencer final : public SequencerLink {
public:
    bool sequencerVisible() const override { return visible; }
    void openSequencer(SynthesizerWindow&) override { ++opens; }
    void afterMake(SynthesizerWindow& window) override {
        ++afterMakes;
        busyWasVisible = !window.busyLabel()->isHidden();
    }
    bool visible = false;
    int opens = 0;
    int afterMakes = 0;
    bool busyWasVisible = false;
};

class SynthesizerWindowTest : public ::testing::Test {
protected:
    // Each test starts with a window built with no settings file and no fixed seed.
    SynthesizerWindowTest() { window = newWindow(); }

    // A window of the fixture's stand-ins that keeps its locks and "Play on change" in
    // `settingsFile` (nowhere when empty) and draws Random and Mutate from `seed`.
    std::unique_ptr<SynthesizerWindow> newWindow(std::filesystem::path settingsFile = {},
                                                 std::optional<std::uint64_t> seed = {}) {
        // The header template is copied from the helper's canonical 22050 Hz header, so a made
        // tone here has the same 18787 bytes the writer checks expect.
        HeaderTemplate header{};
        auto bytes = canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
        // The base folder ends in a slash: the tone lands in its WavData folder as Kosc.wav, and
        // help opens that folder plus KSHelp.htm. The third callback reports the program ended as
        // soon as the second has run once, so a close during a pass ends the make after that pass.
        SynthesizerWindow::Services services{player,
                                             shell,
                                             dialogs,
                                             folder.path().string() + "/",
                                             header,
                                             [this] {
                                                 // duringPass lets a test act while a make waits in a
                                                 // message pass, for example by closing the window or
                                                 // moving the focus.
                                                 ++messagePasses;
                                                 if (duringPass) duringPass();
                                             },
                                             [this] { ++programEnds; },
                                             [this] { return programEnds > 0; }};
        services.settingsFile = std::move(settingsFile);
        services.randomSeed = seed;
        auto made = std::make_unique<SynthesizerWindow>(std::move(services));
        // The window gets a pointer to the fixture's sequencer.
        made->setSequencerLink(&sequencer);
        return made;
    }

    // Looks a control up by type and object name. A missing control is recorded as a non-fatal
    // failure, and null is returned.
    template <class T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name;
        return found;
    }
    // Prefers a text box of that name and otherwise reads the label of that name.
    QString text(const char* name) {
        if (auto* box = window->findChild<QLineEdit*>(name)) return box->text();
        return control<QLabel>(name)->text();
    }
    int value(const char* name) { return control<QScrollBar>(name)->value(); }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    void setText(const char* name, const QString& newText) {
        control<QLineEdit>(name)->setText(newText);
    }
    QRect place(const char* name) { return control<QWidget>(name)->geometry(); }
    std::string toneFile() { return (folder / "WavData" / "Kosc.wav").string(); }

    TemporaryFolder folder;
    testing::RecordingSoundPlayer player;
    testing::RecordingShell shell;
    testing::ScriptedDialogs dialogs;
    RecordingSequencer sequencer;
    int messagePasses = 0;
    std::function<void()> duringPass;
    int programEnds = 0;
    // Declared after the fakes it refers to, so it is destroyed first.
    std::unique_ptr<SynthesizerWindow> window;
};

// stime's 0.85 s is the sum of the three envelope times in Label9: 50 + 200 + 600 ms. No preset is
// selected at first (index -1), and Command3 stays disabled until a make succeeds.
TEST_F(SynthesizerWindowTest, StartsWithTheDesignedValues) {
    EXPECT_EQ(window->objectName(), "wmake");
    EXPECT_EQ(window->windowTitle(), "KSynthesizer");
    EXPECT_EQ(text("stime"), "0.85");
    EXPECT_EQ(text("Label9(0)"), "50");
    EXPECT_EQ(text("Label9(1)"), "200");
    EXPECT_EQ(text("Label9(2)"), "600");
    EXPECT_EQ(text("dipsf"), "3");
    EXPECT_EQ(text("dipsc"), "20");
    EXPECT_EQ(text("Label10"), "0");
    EXPECT_EQ(text("Text1"), "880");
    EXPECT_EQ(text("Text5"), "70");
    EXPECT_EQ(control<QComboBox>("cvfp")->currentText(), "0/8");
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>("Combo1")->count(), 7);
    EXPECT_EQ(control<QComboBox>("Combo1")->itemText(6), "鈴虫");
    EXPECT_FALSE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("Option1(2)")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("Cbp")->isChecked());
    EXPECT_TRUE(control<QLabel>("Label5")->isHidden());
    EXPECT_EQ(control<QLineEdit>("Text1")->toolTip(), "源発振周波数");
    EXPECT_EQ(control<QGroupBox>("Frame3")->title(), " frequency modulation");
    EXPECT_EQ(value("vasd(1)"), 200);
    EXPECT_EQ(control<QScrollBar>("vasd(1)")->maximum(), 4000);
    EXPECT_EQ(control<QScrollBar>("vasd(2)")->pageStep(), 20);
    EXPECT_EQ(control<QWidget>("client")->size(), QSize(281, 330));
    EXPECT_EQ(window->readToneSettings(), ToneSettings{});
}

// Places come from twip coordinates at 15 twips per pixel. Combo1's place is relative to Frame2,
// its parent.
TEST_F(SynthesizerWindowTest, PlacesControlsFromTheirTwips) {
    EXPECT_EQ(place("Text1"), QRect(47, 6, 57, 18));
    EXPECT_EQ(place("Command1"), QRect(4, 303, 86, 23));
    EXPECT_EQ(place("Frame2"), QRect(132, 0, 142, 39));
    EXPECT_EQ(place("Combo1"), QRect(12, 12, 81, 20));  // inside Frame2
    EXPECT_EQ(place("vasd(0)"), QRect(8, 248, 97, 13));
    EXPECT_EQ(place("Option1(3)"), QRect(215, 280, 61, 17));
}

TEST_F(SynthesizerWindowTest, EnvelopeDisplayChainsThePicturesByTheirWidths) {
    // 173.1, 331.2 and 562.7 twips: 12, 22 and 38 pixels.
    EXPECT_EQ(place("Picture1(0)"), QRect(8, 24, 12, 57));
    // Each picture starts where the one before ends: 8 + 12 = 20, and 20 + 22 = 42. The hold
    // caption and the release label move with them.
    EXPECT_EQ(place("Picture1(1)").x(), 20);
    EXPECT_EQ(place("Picture1(1)").width(), 22);
    EXPECT_EQ(place("Picture1(2)").x(), 42);
    EXPECT_EQ(place("Picture1(2)").width(), 38);
    // Each line ends one pixel (15 twips) inside its picture's right edge; for the attack line
    // that is 12 * 15 - 15 = 165.
    EXPECT_EQ(control<LineControl>("Line1")->x2(), 12 * 15 - 15);
    EXPECT_EQ(control<LineControl>("Line3")->x2(), 22 * 15 - 15);
    EXPECT_EQ(control<LineControl>("Line2")->x2(), 38 * 15 - 15);
    EXPECT_EQ(place("hold").x(), 20);
    EXPECT_EQ(place("Label8(2)").x(), 42);

    control<QScrollBar>("vasd(0)")->setValue(1000);
    control<QScrollBar>("vasd(1)")->setValue(4000);
    control<QScrollBar>("vasd(2)")->setValue(2000);
    // 1000 + 4000 + 2000 ms is 7 s, shown with no decimals.
    EXPECT_EQ(text("stime"), "7");
    EXPECT_EQ(text("Label9(1)"), "4000");
    // The longest hold widens the hold picture to 95 pixels, and the release picture moves right
    // by the same amount.
    EXPECT_EQ(place("Picture1(1)").width(), 95);  // 1429.2 twips
    EXPECT_EQ(place("Picture1(2)").x(), place("Picture1(1)").x() + 95);
    for (const char* name : {"vasd(0)", "vasd(1)", "vasd(2)"}) {
        control<QScrollBar>(name)->setValue(1);
    }
    // Three envelope times of 1 ms each give 3 ms, shown as 0.003.
    EXPECT_EQ(text("stime"), "0.003");
}

TEST_F(SynthesizerWindowTest, DepthDisplaysFollowTheirScrollBars) {
    control<QScrollBar>("Vfoval")->setValue(77);
    control<QScrollBar>("Vcoval")->setValue(0);
    EXPECT_EQ(text("dipsf"), "77");
    EXPECT_EQ(text("dipsc"), "0");
}

// applyPreset sets only what a preset carries. Harmonics, the rate and the volume keep the user's
// values. Preset 0 carries no phase, so the 6/8 left by preset 3 stays.
TEST_F(SynthesizerWindowTest, PresetsFillTheirControlsAndLeaveTheRest) {
    control<QCheckBox>("Cbp")->setChecked(true);
    control<QRadioButton>("Option1(0)")->setChecked(true);
    setText("Text5", "40");
    window->applyPreset(3);
    EXPECT_EQ(text("Text2"), "0.35");
    EXPECT_EQ(text("Text3"), "0");
    EXPECT_EQ(value("Vfoval"), 100);
    EXPECT_EQ(text("dipsf"), "100");
    EXPECT_EQ(text("Label9(1)"), "700");
    EXPECT_EQ(text("stime"), "1");
    EXPECT_EQ(control<QComboBox>("cvfp")->currentText(), "6/8");
    window->applyPreset(0);
    EXPECT_EQ(text("Text2"), "1320");
    EXPECT_EQ(value("vasd(2)"), 989);
    EXPECT_EQ(control<QComboBox>("cvfp")->currentText(), "6/8");  // preset 0 leaves the phase
    EXPECT_TRUE(control<QCheckBox>("Cbp")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("Option1(0)")->isChecked());
    EXPECT_EQ(text("Text5"), "40");
    // Indexes outside Combo1's seven entries, above and below, change nothing.
    window->applyPreset(7);
    window->applyPreset(-1);
    EXPECT_EQ(text("Text2"), "1320");
}

// Command4 reads Combo1's selection. With index -1 nothing changes; index 5 brings a base
// frequency of 12345 and phase 3/8.
TEST_F(SynthesizerWindowTest, LoadButtonAppliesTheSelectedPresetOnly) {
    click("Command4");  // nothing selected: nothing changes
    EXPECT_EQ(text("Text1"), "880");
    control<QComboBox>("Combo1")->setCurrentIndex(5);
    click("Command4");
    EXPECT_EQ(text("Text1"), "12345");
    EXPECT_EQ(control<QComboBox>("cvfp")->currentText(), "3/8");
}

// The bar moves only when the typed volume rounds to a value other than its own. 70.5 rounds half
// to even to 70, so bar and text stay. 70.6 rounds to 71, the bar moves, and its change rewrites
// the text as "71". Text the bar cannot take stays as typed and leaves the bar alone, and
// readToneParameters uses the typed 70.5.
TEST_F(SynthesizerWindowTest, VolumeTextAndScrollBarMirrorEachOther) {
    setText("Text5", "70.5");  // rounds to the even 70: the bar does not move
    EXPECT_EQ(text("Text5"), "70.5");
    EXPECT_EQ(value("HScroll1"), 70);
    EXPECT_EQ(window->readToneParameters().Volume, 70.5);
    setText("Text5", "70.6");
    EXPECT_EQ(value("HScroll1"), 71);
    EXPECT_EQ(text("Text5"), "71");
    control<QScrollBar>("HScroll1")->setValue(12);
    EXPECT_EQ(text("Text5"), "12");
    for (const char* outside : {"", "0", "150", "abc"}) {
        setText("Text5", outside);
        EXPECT_EQ(text("Text5"), outside);
        EXPECT_EQ(value("HScroll1"), 12);
    }
}

// Text boxes are read up to their leading number: "440.5Hz" gives 440.5 and "x" gives 0.
// Option1(3) selects 44100 Hz, and phase index 7 becomes VfoPhase 7. Everything else keeps its
// start value.
TEST_F(SynthesizerWindowTest, ReadsTheControlsIntoToneParameters) {
    setText("Text1", "440.5Hz");
    setText("Text2", "x");
    control<QComboBox>("cvfp")->setCurrentIndex(7);
    control<QRadioButton>("Option1(3)")->setChecked(true);
    control<QCheckBox>("Cbp")->setChecked(true);
    ToneParameters p = window->readToneParameters();
    EXPECT_EQ(p.SampleRate, 44100);
    EXPECT_EQ(p.BaseFreq, 440.5);
    EXPECT_EQ(p.VfoFreq, 0);
    EXPECT_EQ(p.VfoPhase, 7);
    EXPECT_EQ(p.VfoDepth, 3);
    EXPECT_EQ(p.VcoFreq, 50);
    EXPECT_EQ(p.VcoDepth, 20);
    EXPECT_EQ(p.Attack, 50);
    EXPECT_EQ(p.Hold, 200);
    EXPECT_EQ(p.Release, 600);
    EXPECT_EQ(p.Volume, 70);
    EXPECT_TRUE(p.Harmonics);
}

// A make sends two play requests (the stop "" and then the file) with two message passes.
// Afterwards Command3 is enabled and the busy label is hidden again, though it keeps "W A I T" in
// magenta. Label10 then holds a whole number.
TEST_F(SynthesizerWindowTest, MakeWritesAndPlaysTheToneAndEnablesTheSequencer) {
    click("Command1");
    EXPECT_EQ(readAll(toneFile()).size(), 18787u);
    EXPECT_EQ(player.played, (std::vector<std::string>{"", toneFile()}));
    EXPECT_EQ(messagePasses, 2);
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(control<QLabel>("Label5")->isHidden());
    EXPECT_FALSE(control<QGroupBox>("Frame2")->isHidden());
    EXPECT_EQ(text("Label5"), "W A I T");
    EXPECT_EQ(control<QLabel>("Label5")->palette().color(QPalette::WindowText),
              QColor(255, 0, 255));
    bool elapsedIsNumber = false;
    text("Label10").toInt(&elapsedIsNumber);
    EXPECT_TRUE(elapsedIsNumber);
    EXPECT_EQ(sequencer.afterMakes, 0);  // the sequencer is not visible
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// With the sequencer visible, afterMake runs once, before the busy label hides.
TEST_F(SynthesizerWindowTest, MakeRunsTheSequencersStepWhileTheBusySignShows) {
    sequencer.visible = true;
    click("Command1");
    EXPECT_EQ(sequencer.afterMakes, 1);
    EXPECT_TRUE(sequencer.busyWasVisible);
}

// Under the starting palette the busy label is red. After the palette turns dark,
// testing::illegibleOnDarkBackgrounds must find nothing, both before a make and with the magenta
// text a make leaves.
TEST_F(SynthesizerWindowTest, TheBusySignAndTheEnvelopeStandOutUnderADarkPalette) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* busy = control<QLabel>("Label5");
    EXPECT_EQ(busy->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The desktop turns dark while the window is up.
    window->setPalette(testing::darkPalette());
    busy->show();
    EXPECT_EQ(testing::illegibleOnDarkBackgrounds(*window), std::vector<std::string>{});
    // The pictures take the button colour of the palette they are in.
    auto* picture = control<QWidget>("Picture1(1)");
    EXPECT_EQ(picture->palette().color(picture->backgroundRole()),
              testing::darkPalette().color(QPalette::Button));
    busy->hide();
    click("Command1");
    busy->show();
    EXPECT_EQ(text("Label5"), "W A I T");
    EXPECT_EQ(testing::illegibleOnDarkBackgrounds(*window), std::vector<std::string>{});
}

// A negative LFO frequency and a volume of 101 are each refused with a message before anything is
// played or written, and Command3 stays disabled.
TEST_F(SynthesizerWindowTest, MakeRefusesWhatTheEngineCannotMakeWithAMessage) {
    setText("Text2", "-1");
    click("Command1");
    setText("Text2", "6");
    setText("Text5", "101");
    click("Command1");
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_FALSE(std::filesystem::exists(toneFile()));
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(control<QLabel>("Label5")->isHidden());
}

// Command3 waits for a successful make in this window, not for a tone file on disk. Once enabled,
// a refused make does not disable it again.
TEST_F(SynthesizerWindowTest, SequencerButtonWaitsForThisRunsFirstMake) {
    std::filesystem::create_directories(folder / "WavData");
    testing::writeBytes(toneFile(), testing::wavFile(22050, std::vector<std::uint8_t>(8, 128)));
    setText("Text2", "-1");
    click("Command1");  // refused: the tone on disk is an earlier run's
    EXPECT_FALSE(control<QPushButton>("Command3")->isEnabled());
    setText("Text2", "6");
    click("Command1");
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
    setText("Text2", "-1");
    click("Command1");
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
    EXPECT_EQ(dialogs.messages.size(), 2);
}

// Closing the window in the first pass ends the program and the make stops there. That means one
// pass, nothing played or written, no sequencer step, no message, and Label10 keeps 0.
TEST_F(SynthesizerWindowTest, ClosingDuringAMakeEndsItAfterThatMessagePass) {
    sequencer.visible = true;
    window->show();
    duringPass = [this] { window->close(); };
    click("Command1");
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(messagePasses, 1);
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(std::filesystem::exists(toneFile()));
    EXPECT_EQ(sequencer.afterMakes, 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(text("Label10"), "0");
}

// Opening the sequencer leaves both buttons enabled afterwards.
TEST_F(SynthesizerWindowTest, SequencerButtonOpensTheSequencerWithButtonsEnabledAfter) {
    click("Command1");
    click("Command3");
    EXPECT_EQ(sequencer.opens, 1);
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
}

// Without a made tone, saveTone only shows a message. Afterwards a target that is the tone file
// reached through ".." copies nothing, and an empty chosenFiles acts as a cancel. A target in a
// missing folder adds a second message and leaves the tone file intact.
TEST_F(SynthesizerWindowTest, SaveCopiesTheToneUnlessTheTargetIsTheToneItself) {
    window->saveTone();
    EXPECT_EQ(dialogs.messages.size(), 1);  // no tone yet

    click("Command1");
    auto tone = readAll(toneFile());
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "copy.wav").string()));
    window->saveTone();
    EXPECT_EQ(readAll(folder / "copy.wav"), tone);
    EXPECT_EQ(dialogs.proposedNames.last(), "Kosc.wav");

    // The tone file itself, named another way: nothing is copied, nothing is lost.
    dialogs.chosenFiles.push_back(
        QString::fromStdString((folder / "WavData" / ".." / "WavData" / "Kosc.wav").string()));
    window->saveTone();
    EXPECT_EQ(readAll(toneFile()), tone);

    window->saveTone();  // cancelled
    // The folder "no" does not exist, so this copy must fail.
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "no" / "x.wav").string()));
    window->saveTone();
    EXPECT_EQ(dialogs.messages.size(), 2);  // the failed copy is reported
    EXPECT_EQ(readAll(toneFile()), tone);
}

// The message comes before any dialog, so no name is ever proposed.
TEST_F(SynthesizerWindowTest, SaveWithoutAToneSaysSoBeforeTheDialogOpens) {
    window->saveTone();
    EXPECT_EQ(dialogs.messages,
              QStringList{"保存する音がありません。先に Make で音を作成してください。"});
    EXPECT_TRUE(dialogs.proposedNames.isEmpty());
}

// The window, not the dialog, asks about replacing a file: the dialog's own confirmation is off,
// and one question is asked. No leaves the old bytes; Yes copies the tone. A new name, or the tone
// file itself, brings no question, so two questions are asked in all.
TEST_F(SynthesizerWindowTest, SaveAsksOnceInTheProgramsWordsBeforeReplacingAFile) {
    click("Command1");
    const auto tone = readAll(toneFile());
    const auto target = folder / "old.wav";
    testing::writeBytes(target, std::vector<std::uint8_t>(10, 7));
    dialogs.chosenFiles = {QString::fromStdString(target.string())};
    dialogs.answers = {false};
    window->saveTone();
    EXPECT_FALSE(dialogs.overwriteConfirmed.back());  // the dialog does not ask as well
    EXPECT_EQ(dialogs.questions, QStringList{"同名ファイルがあります。上書きしますか。"});
    EXPECT_EQ(readAll(target), std::vector<std::uint8_t>(10, 7));

    dialogs.chosenFiles = {QString::fromStdString(target.string())};
    dialogs.answers = {true};
    window->saveTone();
    EXPECT_EQ(readAll(target), tone);

    // A new name, or the tone file itself, is not asked about.
    dialogs.chosenFiles = {QString::fromStdString((folder / "new.wav").string()),
                           QString::fromStdString(toneFile())};
    window->saveTone();
    window->saveTone();
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(readAll(folder / "new.wav"), tone);
}

// "1e999" overflows a double, and Make then refuses with a message that starts with that box's
// caption. Each box is put back before the next, so only one value is out of range at a time, and
// no tone is ever written.
TEST_F(SynthesizerWindowTest, ANumberTooLargeNamesItsBoxByItsCaption) {
    const std::pair<const char*, const char*> boxes[] = {
        {"Text1", "fBase OSC"}, {"Text2", "f LFO1"}, {"Text3", "f LFO2"}, {"Text5", "Vol"}};
    for (auto [box, caption] : boxes) {
        const QString before = text(box);
        setText(box, "1e999");
        click("Command1");
        setText(box, before);
        ASSERT_FALSE(dialogs.messages.isEmpty()) << box;
        EXPECT_TRUE(dialogs.messages.last().startsWith(caption))
            << box << ": " << dialogs.messages.last().toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(toneFile()));
}

// Help opens the base folder plus KSHelp.htm with the window as owner. End in the menu, Command2
// and closing the window each end the program once; the window is shown again before each.
TEST_F(SynthesizerWindowTest, HelpOpensThePageAndEndEndsTheProgram) {
    QAction* help = window->findChild<QAction*>("Help");
    ASSERT_TRUE(help);
    help->trigger();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].endsWith("/KSHelp.htm"));
    EXPECT_EQ(shell.owners[0], window.get());

    window->show();
    window->findChild<QAction*>("Ed")->trigger();
    EXPECT_EQ(programEnds, 1);
    window->show();
    click("Command2");
    EXPECT_EQ(programEnds, 2);
    window->show();
    window->close();
    EXPECT_EQ(programEnds, 3);
}

TEST_F(SynthesizerWindowTest, MenusCarryTheirDesignedNames) {
    for (const char* name : {"fl", "abt", "hlp"})
        EXPECT_TRUE(window->findChild<QMenu*>(name)) << name;
    for (const char* name : {"Save", "Ed", "About", "Help"}) {
        EXPECT_TRUE(window->findChild<QAction*>(name)) << name;
    }
    // The tone file's items come before End.
    QStringList fileItems;
    // Each item is listed as its object name and its text, in menu order.
    for (QAction* item : window->findChild<QMenu*>("fl")->actions()) {
        fileItems << item->objectName() + " " + item->text();
    }
    EXPECT_EQ(fileItems,
              (QStringList{"Save Save", "SaveTone Save tone…", "OpenTone Open tone…", "Ed End"}));
}

// testing::unclickableScrollBars checks that every bar lies above the labels it overlaps and that
// its arrows take clicks. The busy label comes later among the client's children than the
// harmonics box, so it is stacked above it. Yet childAt at their shared point returns the box, so
// the label lets mouse events through.
TEST_F(SynthesizerWindowTest, ScrollBarsLieAboveTheLabelsAndTheirArrowsTakeClicks) {
    window->show();
    EXPECT_EQ(testing::unclickableScrollBars(*window), std::vector<std::string>{});

    // The busy sign lies over the harmonics box while a make runs, yet clicks reach the box.
    QWidget* client = control<QWidget>("client");
    auto* busy = control<QLabel>("Label5");
    auto* harmonics = control<QCheckBox>("Cbp");
    busy->show();
    const QPoint shared = busy->geometry().intersected(harmonics->geometry()).center();
    ASSERT_FALSE(busy->geometry().intersected(harmonics->geometry()).isEmpty());
    EXPECT_EQ(client->childAt(shared), harmonics);
    EXPECT_GT(client->children().indexOf(busy), client->children().indexOf(harmonics));
}

// Captions are checked at the start and then with the widest values shown later: a 7 s total, a
// 4000 ms hold, phase index 7, and both busy label texts.
TEST_F(SynthesizerWindowTest, EveryCaptionFitsItsBox) {
    EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{});
    // The longest captions the window shows later.
    control<QScrollBar>("vasd(0)")->setValue(1000);
    control<QScrollBar>("vasd(1)")->setValue(4000);
    control<QScrollBar>("vasd(2)")->setValue(2000);
    control<QComboBox>("cvfp")->setCurrentIndex(7);
    for (const char* busy : {"Make Tone", "W A I T"}) {
        control<QLabel>("Label5")->setText(busy);
        EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{}) << busy;
    }
}

// Shows the window and makes it the active one, so the keyboard reaches it.
void activate(QWidget& window) {
    window.show();
    window.activateWindow();
    // Stops the calling test if the window never becomes active, so key events are not sent into
    // another window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// testing::tabSequence lists the controls Tab reaches in order. Passing true gives the Shift+Tab
// order, which must be the exact reverse.
TEST_F(SynthesizerWindowTest, TabGoesThroughTheControlsInReadingOrder) {
    activate(*window);
    // Of the four rate options Tab visits the chosen one, as in any group of option buttons;
    // the Sequencer button waits for a make.
    const std::vector<std::string> order = {
        "Text1",   "Cbp",   "Combo1",   "Command4",   "Text2",    "Vfoval",
        "cvfp",    "Text3", "Vcoval",   "vasd(1)",    "stime",    "vasd(0)",
        "vasd(2)", "Text5", "HScroll1", "Option1(2)", "Command1", "Command2"};
    EXPECT_EQ(testing::tabSequence(*window), order);
    EXPECT_EQ(testing::tabSequence(*window, true),
              std::vector<std::string>(order.rbegin(), order.rend()));

    // Once another rate is chosen, Tab reaches that one.
    control<QRadioButton>("Option1(1)")->setChecked(true);
    std::vector<std::string> otherRate = order;
    std::replace(otherRate.begin(), otherRate.end(), std::string("Option1(2)"),
                 std::string("Option1(1)"));
    // Option1(1) sits earlier in the order than Option1(2): the rotation moves it from after
    // HScroll1 to before Text5.
    std::rotate(otherRate.begin() + 13, otherRate.begin() + 15, otherRate.begin() + 16);
    EXPECT_EQ(testing::tabSequence(*window), otherRate);
}

TEST_F(SynthesizerWindowTest, ScrollBarsTakeFocusShowItAndAnswerTheKeys) {
    activate(*window);
    // A key raises the Change a click raises: the displays follow.
    auto* attack = control<QScrollBar>("vasd(0)");
    attack->setFocus();
    QTest::keyClick(attack, Qt::Key_End);
    EXPECT_EQ(text("Label9(0)"), "1000");
    EXPECT_EQ(text("stime"), "1.8");
    auto* volume = control<QScrollBar>("HScroll1");
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_EQ(text("Text5"), "69");
    QTest::keyClick(volume, Qt::Key_Right, Qt::ShiftModifier);  // held keys change nothing
    EXPECT_EQ(text("Text5"), "70");

    EXPECT_EQ(testing::scrollBarsThatIgnoreKeys(*window), std::vector<std::string>{});
}

// Presses `key` as a keyboard does: on the control that has focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, key, modifiers);
}

// Each make adds two play requests, so Return, keypad Enter and Space bring the count to 2, 4 and
// 6.
TEST_F(SynthesizerWindowTest, EnterPressesTheFocusedButtonAsSpaceDoes) {
    activate(*window);
    auto* make = control<QPushButton>("Command1");
    make->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(player.played, (std::vector<std::string>{"", toneFile()}));
    // Make disables itself while it runs; the focus comes back to it, so Enter makes again.
    EXPECT_TRUE(make->hasFocus());
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(player.played.size(), 4u);
    press(Qt::Key_Space);
    EXPECT_EQ(player.played.size(), 6u);
    // A held key clicks once.
    QTest::keyPress(make, Qt::Key_Return);
    // The last constructor argument marks this press as an autorepeat. A held Return must still
    // click once, bringing the count to 8, and leave the button up.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, {}, true);
    QApplication::sendEvent(make, &repeated);
    QTest::keyRelease(make, Qt::Key_Return);
    EXPECT_EQ(player.played.size(), 8u);
    EXPECT_FALSE(make->isDown());

    auto* sequencerButton = control<QPushButton>("Command3");
    sequencerButton->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(sequencer.opens, 1);
    EXPECT_TRUE(sequencerButton->hasFocus());

    control<QComboBox>("Combo1")->setCurrentIndex(5);
    control<QPushButton>("Command4")->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(text("Text1"), "12345");
}

// If the user moves the focus during a make (here in a message pass), the window must not move it
// back to Make afterwards.
TEST_F(SynthesizerWindowTest, AButtonGivesUpItsFocusForGoodOnceTheUserMovesIt) {
    activate(*window);
    auto* make = control<QPushButton>("Command1");
    make->setFocus();
    duringPass = [this] { control<QLineEdit>("Text1")->setFocus(); };
    press(Qt::Key_Return);
    EXPECT_TRUE(control<QLineEdit>("Text1")->hasFocus());
}

// A long text set into a box shows its start: the cursor is at 0 and within 4 pixels of the left
// edge once grab has laid it out. The tooltip adds the whole text on a second line for the long
// value; for 440 it is the caption alone.
TEST_F(SynthesizerWindowTest, TextBoxesShowTheStartOfTheirTextAndTheWholeTextInATip) {
    activate(*window);
    control<QPushButton>("Command1")->setFocus();
    auto* base = control<QLineEdit>("Text1");
    const QString longText = "1234567890.123456789012345";
    setText("Text1", longText);
    base->grab();  // lays the text out as it is drawn
    EXPECT_EQ(base->cursorPosition(), 0);
    EXPECT_LE(base->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 4);
    EXPECT_EQ(base->toolTip(), "源発振周波数\n" + longText);
    setText("Text1", "440");
    EXPECT_EQ(base->toolTip(), "源発振周波数");

    // Typed text stays where the user types until the box loses focus.
    auto* volume = control<QLineEdit>("Text5");
    volume->setFocus();
    volume->selectAll();
    QTest::keyClicks(volume, "70.000000001");
    // Typed text keeps the cursor at its end, 12 characters in, while the box has focus; Tab moves
    // the focus and the cursor goes back to 0.
    EXPECT_EQ(volume->cursorPosition(), 12);
    EXPECT_EQ(volume->toolTip(), "70.000000001");
    QTest::keyClick(volume, Qt::Key_Tab);
    EXPECT_FALSE(volume->hasFocus());
    EXPECT_EQ(volume->cursorPosition(), 0);
}

TEST_F(SynthesizerWindowTest, FramesHoldTheirControlsWithTheCaptionOnTheTopBorder) {
    EXPECT_EQ(testing::controlsOutsideTheirFrames(*window), std::vector<std::string>{});
}

// How many points of the red `line` do not show red in `drawn`, a picture of `frame`, within a
// pixel either way.
int hiddenPoints(const LineControl& line, const QWidget& frame, const QImage& drawn) {
    const QPoint from =
        line.parentWidget()->mapTo(&frame, QPoint(pixels(line.x1()), pixels(line.y1())));
    const QPoint to =
        line.parentWidget()->mapTo(&frame, QPoint(pixels(line.x2()), pixels(line.y2())));
    // steps is the longer axis distance and at least 1, so a one-point line still divides safely.
    // For a line from (0,0) to (10,3) the loop checks 11 points.
    const int steps = std::max({std::abs(to.x() - from.x()), std::abs(to.y() - from.y()), 1});
    auto red = [&drawn](QPoint point) {
        const QColor colour = drawn.pixelColor(point);
        return colour.red() > 200 && colour.green() < 120;
    };
    int hidden = 0;
    for (int k = 0; k <= steps; ++k) {
        const QPoint point = from + (to - from) * k / steps;
        bool shows = false;
        // A point counts as shown if it or any of its eight neighbours is red (red above 200,
        // green below 120).
        for (QPoint near : {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1),
                            QPoint(-1, -1), QPoint(1, 1), QPoint(-1, 1), QPoint(1, -1)}) {
            shows = shows || red(point + near);
        }
        if (!shows) ++hidden;
    }
    return hidden;
}

// Line2 is the release line. With the caption's box emptied, hiddenPoints must find every point of
// it red for holds from 1 to 4000 ms. With "Hold" put back, the caption must still fit.
TEST_F(SynthesizerWindowTest, TheHoldCaptionShowsItsWordAndLeavesTheReleaseLineInSight) {
    activate(*window);
    auto* frame = control<QGroupBox>("Frame1");
    auto* releaseLine = control<LineControl>("Line2");
    auto* caption = control<QLineEdit>("hold");
    // A short hold puts the caption over the release picture. Its letters may cross the line
    // there, but its box must not hide it: with the word taken away, all of the line shows.
    caption->setText("");
    // Each hold moves the caption and the pictures, so the frame is grabbed again every time.
    for (int hold : {1, 10, 200, 4000}) {
        control<QScrollBar>("vasd(1)")->setValue(hold);
        EXPECT_EQ(hiddenPoints(*releaseLine, *frame, frame->grab().toImage()), 0)
            << "hold " << hold;
    }
    caption->setText("Hold");
    EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{});
}

// Settings that differ from the start values in every control.
ToneSettings changedSettings() {
    ToneSettings settings;
    settings.SampleRate = 44100;
    settings.BaseFreq = "12345";
    settings.Harmonics = true;
    settings.VfoFreq = "0.35";
    settings.VfoDepth = 100;
    settings.VfoPhase = 6;
    settings.VcoFreq = "0";
    settings.VcoDepth = 70;
    settings.Attack = 100;
    settings.Hold = 700;
    settings.Release = 200;
    settings.Volume = "33";
    return settings;
}

// SaveTone proposes Ktone.kst in the base folder and turns off the dialog's own overwrite check. A
// new file is written at once; an existing one brings one question titled KSynthesizer. There, No
// keeps the saved bytes and Yes writes the current settings. A cancel shows nothing, and a missing
// folder gives one message.
TEST_F(SynthesizerWindowTest, SaveToneWritesTheSettingsAskingOnceBeforeReplacingAFile) {
    const auto path = folder / "bell.kst";
    window->applyPreset(0);
    dialogs.chosenFiles = {QString::fromStdString(path.string())};
    window->findChild<QAction*>("SaveTone")->trigger();
    EXPECT_EQ(dialogs.proposedNames, QStringList{"Ktone.kst"});
    EXPECT_EQ(dialogs.startFolders,
              QStringList{QString::fromStdString(folder.path().string() + "/")});
    EXPECT_EQ(dialogs.overwriteConfirmed, std::vector<bool>{false});
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(*readToneFile(path), window->readToneSettings());
    const auto saved = readAll(path);

    window->applyPreset(1);
    dialogs.chosenFiles = {QString::fromStdString(path.string())};
    dialogs.answers = {false};
    window->saveToneSettingsFile();
    EXPECT_EQ(dialogs.questions, QStringList{"上書きしますか。？"});
    EXPECT_EQ(dialogs.questionTitles, QStringList{"KSynthesizer"});
    EXPECT_EQ(readAll(path), saved);

    dialogs.chosenFiles = {QString::fromStdString(path.string())};
    dialogs.answers = {true};
    window->saveToneSettingsFile();
    EXPECT_EQ(*readToneFile(path), window->readToneSettings());

    window->saveToneSettingsFile();  // cancelled
    dialogs.chosenFiles = {QString::fromStdString((folder / "no" / "a.kst").string())};
    window->saveToneSettingsFile();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("ファイルを保存できません。"));
}

// Each case saves the settings, switches to changedSettings (which must differ), then opens the
// saved file again. Every control, the hold and depth displays, and the bytes of the next make
// must come back exactly. The odd texts, including an empty one and a 0.4 volume the bar cannot
// show, are kept as typed.
TEST_F(SynthesizerWindowTest, OpeningASavedTonePutsEveryControlBackAndMakesTheSameBytes) {
    const auto path = folder / "a.kst";
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"start values", [] {}},
        {"preset 4 at 8 kHz with harmonics",
         [this] {
             window->applyPreset(4);
             control<QRadioButton>("Option1(0)")->setChecked(true);
             control<QCheckBox>("Cbp")->setChecked(true);
         }},
        {"odd texts and a halfway volume",
         [this] {
             setText("Text1", "880abc");
             setText("Text2", "1e3");
             setText("Text3", "");
             setText("Text5", "70.5");
         }},
        {"a volume the bar cannot show", [this] { setText("Text5", "0.4"); }},
    };
    for (const Case& c : cases) {
        // Each case starts from the start values, so no change carries over from the case before.
        window->applyToneSettings(ToneSettings{});
        c.set();
        const ToneSettings before = window->readToneSettings();
        click("Command1");
        const auto made = readAll(toneFile());
        dialogs.chosenFiles = {QString::fromStdString(path.string())};
        dialogs.answers = {true};
        window->saveToneSettingsFile();

        window->applyToneSettings(changedSettings());
        // The file must really change the controls back; a no-op open would pass otherwise.
        ASSERT_NE(window->readToneSettings(), before) << c.name;
        dialogs.filesToOpen = {QString::fromStdString(path.string())};
        window->findChild<QAction*>("OpenTone")->trigger();
        EXPECT_EQ(window->readToneSettings(), before) << c.name;
        EXPECT_EQ(text("Label9(1)"), QString::number(before.Hold)) << c.name;
        EXPECT_EQ(text("dipsf"), QString::number(before.VfoDepth)) << c.name;
        click("Command1");
        EXPECT_EQ(readAll(toneFile()), made) << c.name;
    }
    EXPECT_EQ(dialogs.openFolders.last(), QString::fromStdString(folder.path().string() + "/"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A file of another kind ("[freq]" in a .SQF) and a missing file are each refused with their own
// message. The cancelled open shows none, and the controls keep changedSettings.
TEST_F(SynthesizerWindowTest, OpenRefusesWhatIsNotAToneFileAndChangesNothing) {
    window->applyToneSettings(changedSettings());
    testing::writeBytes(folder / "KSQ.SQF",
                        std::vector<std::uint8_t>{'[', 'f', 'r', 'e', 'q', ']'});
    window->openToneSettingsFile();  // cancelled
    for (const char* name : {"KSQ.SQF", "missing.kst"}) {
        dialogs.filesToOpen = {QString::fromStdString((folder / name).string())};
        window->openToneSettingsFile();
    }
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[0].startsWith("音色ファイルではありません。"));
    EXPECT_TRUE(dialogs.messages[1].startsWith("音色ファイルがありません。"));
    EXPECT_EQ(window->readToneSettings(), changedSettings());
}

// Sends a real drag and drop of `data` onto `target`; whether the drag was taken.
bool dropOn(QWidget* target, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A drag the target refuses gets no drop, as on a desktop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

// A .kst or .KST file dropped on a text box, a label or the client area opens as a tone, even
// though the drag also carries text a box would take.
TEST_F(SynthesizerWindowTest, ADroppedToneFileLoadsWhereverItLands) {
    const auto path = folder / "Bell.KST";
    ASSERT_TRUE(saveToneFile(path, changedSettings()));
    // As many file managers do, the drag carries the file's name as text too.
    QMimeData tone;
    tone.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    tone.setText(QString::fromStdString(path.string()));
    for (const char* target : {"Text1", "Text5", "Label4", "client"}) {
        window->applyToneSettings(ToneSettings{});
        EXPECT_TRUE(dropOn(control<QWidget>(target), tone)) << target;
        EXPECT_EQ(window->readToneSettings(), changedSettings()) << target;
    }

    // Anything else is taken as before: text by the text boxes, nothing by the window.
    window->applyToneSettings(ToneSettings{});
    QMimeData wave;
    wave.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "a.wav").string()))});
    EXPECT_FALSE(dropOn(control<QWidget>("client"), wave));
    QMimeData words;
    words.setText("440");
    EXPECT_FALSE(dropOn(control<QWidget>("client"), words));
    EXPECT_TRUE(dropOn(control<QWidget>("Text1"), words));
    // A URL that is not a local file is ignored: no change and no message.
    window->dropFiles({QUrl("https://example.com/a.kst")});
    EXPECT_EQ(window->readToneSettings().Hold, ToneSettings{}.Hold);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SynthesizerWindowTest, ADroppedToneFileWhoseNameIsNotUtf8IsReadByItsRealName) {
    // A name in an old Japanese code page: not UTF-8. The drag carries its bytes
    // percent-encoded, as file managers send them.
    const auto path = folder / "\x89\xB9.kst";
    ASSERT_TRUE(saveToneFile(path, changedSettings()));
    QMimeData tone;
    // The URI list carries the path's raw bytes, percent-encoded with "/" kept.
    tone.setData(
        "text/uri-list",
        "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/") + "\r\n");
    EXPECT_TRUE(dropOn(control<QWidget>("client"), tone));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->readToneSettings(), changedSettings());
}

// Help without a browser, and the dialogs of the window's files.

TEST_F(SynthesizerWindowTest, HelpWithNoProgramToOpenThePageSaysSo) {
    QAction* help = window->findChild<QAction*>("Help");
    ASSERT_TRUE(help);
    help->trigger();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    shell.opens = false;
    help->trigger();
    EXPECT_EQ(shell.opened.size(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].toStdString(),
              "ヘルプを表示できません。\n" + folder.path().string() +
                  "/KSHelp.htm\nHTML ファイルを開くプログラム（ブラウザー）が見つかりません。");
    EXPECT_EQ(dialogs.messageTitles[0], "");  // the application's title
}

// Save needs a made tone, or it shows a message instead of its dialog. Each dialog is cancelled.
// The save dialogs propose Kosc.wav and Ktone.kst, and each filter list ends with all files.
TEST_F(SynthesizerWindowTest, FileDialogsListTheirTypeAndAllFilesAndProposeTheirNames) {
    click("Command1");  // Save needs a tone
    for (const char* item : {"Save", "SaveTone", "OpenTone"}) {
        window->findChild<QAction*>(item)->trigger();  // each cancelled
    }
    const QString tones = "音色ファイル (*.kst *.KST);;すべてのファイル (*)";
    EXPECT_EQ(dialogs.proposedNames, (QStringList{"Kosc.wav", "Ktone.kst"}));
    EXPECT_EQ(dialogs.saveFilters,
              (QStringList{"WAV ファイル (*.wav *.WAV);;すべてのファイル (*)", tones}));
    EXPECT_EQ(dialogs.openFilters, QStringList{tones});
}

// Builds the window with DesktopDialogs, so Qt's own QFileDialog appears and
// testing::answerFileDialog inspects it. The tone filter must list only bell.kst and OLD.KST of
// the four files, and no cell may be cut short, even for sizes over a hundred MiB.
TEST_F(SynthesizerWindowTest, TheRealDialogsListToneFilesWithSizesWholeAndKeepTheProposedNames) {
    // Qt's own dialog, as a desktop without a dialog of its own shows it. It keeps its state
    // in the user's settings: here in a folder of the test's.
    const TemporaryFolder settings;
    // Points the dialog's saved state at the temporary folder rather than the user's
    // configuration.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(settings.path().string()));
    DesktopDialogs desktop;
    HeaderTemplate header{};
    auto bytes = canonicalHeader(22050, 0);
    std::copy(bytes.begin(), bytes.end(), header.begin());
    SynthesizerWindow real(SynthesizerWindow::Services{
        player, shell, desktop, folder.path().string() + "/", header, [] {}, [] {},
        [] { return false; }, folder.path().string() + "/"});
    for (const char* name : {"bell.kst", "OLD.KST", "song.SQF", "drum.wav"}) {
        testing::writeBytes(folder / name, std::vector<std::uint8_t>(2000, 'x'));
    }
    // Sizes of more than a hundred MiB, in files that take no room.
    std::filesystem::resize_file(folder / "bell.kst", 123456789);
    std::filesystem::resize_file(folder / "OLD.KST", 987654321);
    const bool shown = testing::answerFileDialog(
        [&] { real.findChild<QAction*>("OpenTone")->trigger(); },
        [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.nameFilters().join(";;").toStdString(),
                      "音色ファイル (*.kst *.KST);;すべてのファイル (*)");
            // The file list fills in asynchronously, so this waits until both names show and no
            // cell is cut.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return testing::listedFileNames(dialog).size() == 2 &&
                       testing::cutFileDialogCells(dialog).empty();
            }));
            QStringList listed = testing::listedFileNames(dialog);
            listed.sort();
            EXPECT_EQ(listed.join("|").toStdString(), "OLD.KST|bell.kst");
            EXPECT_EQ(testing::cutFileDialogCells(dialog), std::vector<std::string>{});
        });
    EXPECT_TRUE(shown);

    // The save dialogs keep the proposed names as the first filter shows them.
    QTest::mouseClick(real.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    const struct {
        const char* item;
        const char* name;
        const char* filters;
    } saves[] = {
        {"SaveTone", "Ktone.kst", "音色ファイル (*.kst *.KST);;すべてのファイル (*)"},
        {"Save", "Kosc.wav", "WAV ファイル (*.wav *.WAV);;すべてのファイル (*)"},
    };
    // Each save dialog must show its filter list and the proposed name in its name box before it
    // is cancelled.
    for (const auto& save : saves) {
        EXPECT_TRUE(testing::answerFileDialog(
            [&] { real.findChild<QAction*>(save.item)->trigger(); },
            [&](QFileDialog& dialog) {
                EXPECT_EQ(dialog.nameFilters().join(";;").toStdString(), save.filters);
                auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
                ASSERT_TRUE(name);
                EXPECT_EQ(name->text().toStdString(), save.name);
            }))
            << save.item;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Ktone.kst"));  // cancelled: nothing saved

    // Every Qt program of the user shares the dialog's settings: the next one that shows the
    // dialog finds Qt's own columns.
    QFileDialog other;
    // A fresh QFileDialog reads the same shared settings.
    auto* list = other.findChild<QTreeView*>("treeView");
    ASSERT_TRUE(list);
    // Every column must be interactive, which is Qt's default, so the window's dialogs left no
    // other column mode behind.
    for (int column = 0; column < list->header()->count(); ++column) {
        EXPECT_EQ(list->header()->sectionResizeMode(column), QHeaderView::Interactive) << column;
    }
}

// Undo and redo, the Edit menu and the signal of the user's changes.

// Everything the window shows of a tone: each named control's place, text, value, tick and
// choice, and the envelope's line ends; the make's own displays (time taken, busy sign) aside.
std::string looks(const QWidget& window) {
    QStringList parts;
    for (const QWidget* shown : window.findChildren<QWidget*>()) {
        const QString name = shown->objectName();
        // Unnamed widgets, the time display and the busy label are skipped, since they change with
        // a make rather than with the tone.
        if (name.isEmpty() || name == "Label10" || name == "Label5") continue;
        const QRect place = shown->geometry();
        QString part = QString("%1 %2,%3 %4x%5")
                           .arg(name)
                           .arg(place.x())
                           .arg(place.y())
                           .arg(place.width())
                           .arg(place.height());
        // Each kind adds its own state: text for boxes and labels, the value for bars, on or off
        // for buttons, the index for lists and the end point for lines.
        if (auto* box = qobject_cast<const QLineEdit*>(shown)) part += " " + box->text();
        if (auto* label = qobject_cast<const QLabel*>(shown)) part += " " + label->text();
        if (auto* bar = qobject_cast<const QScrollBar*>(shown)) {
            part += QString(" %1").arg(bar->value());
        }
        if (auto* button = qobject_cast<const QAbstractButton*>(shown)) {
            part += button->isChecked() ? " on" : " off";
        }
        if (auto* list = qobject_cast<const QComboBox*>(shown)) {
            part += QString(" %1").arg(list->currentIndex());
        }
        if (auto* line = qobject_cast<const LineControl*>(shown)) {
            part += QString(" %1,%2").arg(line->x2()).arg(line->y2());
        }
        parts << part;
    }
    return parts.join("\n").toStdString();
}

// Fixture for the history tests. It activates the window so the keys and shortcuts below reach it.
class SynthesizerUndoTest : public SynthesizerWindowTest {
protected:
    SynthesizerUndoTest() { activate(*window); }

    QUndoStack& steps() { return window->undoStack(); }
    QAction* item(const char* name) { return window->findChild<QAction*>(name); }
    std::vector<std::uint8_t> make() {
        click("Command1");
        return readAll(toneFile());
    }
    // Presses `key` on `name` as a user does: it takes the focus first.
    void keyOn(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        control<QWidget>(name)->setFocus();
        QTest::keyClick(control<QWidget>(name), key, modifiers);
    }
    // Clicks at the point testing::scrollBarPart gives for that sub-control, such as an arrow or
    // the track.
    void clickOn(const char* bar, QStyle::SubControl part) {
        auto* scrollBar = control<QScrollBar>(bar);
        QTest::mouseClick(scrollBar, Qt::LeftButton, {}, testing::scrollBarPart(*scrollBar, part));
    }
    // A held key: its press, `repeats` repeats of the keyboard's own, and its release.
    void holdKey(const char* name, Qt::Key key, int repeats) {
        QWidget* target = control<QWidget>(name);
        target->setFocus();
        QTest::keyPress(target, key);
        for (int i = 0; i < repeats; ++i) {
            // The last constructor argument marks the event as a keyboard autorepeat, as sent
            // while a key is held.
            QKeyEvent repeated(QEvent::KeyPress, key, Qt::NoModifier, {}, true);
            QApplication::sendEvent(target, &repeated);
        }
        QTest::keyRelease(target, key);
    }
    // Drags the thumb of `bar` by each of `moves` pixels in turn, then lets it go.
    void drag(const char* bar, std::initializer_list<int> moves) {
        auto* scrollBar = control<QScrollBar>(bar);
        // The press starts on the thumb, so the moves drag it rather than page the track.
        QPoint at = testing::scrollBarPart(*scrollBar, QStyle::SC_ScrollBarSlider);
        QTest::mousePress(scrollBar, Qt::LeftButton, {}, at);
        for (int move : moves) {
            at.rx() += move;
            QTest::mouseMove(scrollBar, at);
        }
        QTest::mouseRelease(scrollBar, Qt::LeftButton, {}, at);
    }
    // Sends a single wheel event of `notches` notches: 120 units of angle delta each, negative y
    // for a turn toward the user.
    void turnWheel(const char* name, int notches) {
        QWidget* target = control<QWidget>(name);
        const QPoint centre = target->rect().center();
        QWheelEvent turn(centre, target->mapToGlobal(centre), {}, {0, -120 * notches}, Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &turn);
    }
    // Types `typed` over the text of box `name` and leaves it by `leave` (Return, Tab).
    void typeInto(const char* name, const QString& typed, Qt::Key leave) {
        auto* box = control<QLineEdit>(name);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        // Qt::Key_unknown sends no key, so the box keeps the focus and the typed text stays
        // uncommitted.
        if (leave != Qt::Key_unknown) QTest::keyClick(box, leave);
    }
    // Saves `settings` to a file and opens it through the Open tone item, with the fake dialog
    // choosing that file.
    void openToneFile(const ToneSettings& settings) {
        const auto path = folder / "opened.kst";
        ASSERT_TRUE(saveToneFile(path, settings));
        dialogs.filesToOpen = {QString::fromStdString(path.string())};
        item("OpenTone")->trigger();
    }
    // Saves `settings` and drops the file on the client area; the drop must be accepted.
    void dropToneFile(const ToneSettings& settings) {
        const auto path = folder / "dropped.KST";
        ASSERT_TRUE(saveToneFile(path, settings));
        QMimeData tone;
        tone.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        ASSERT_TRUE(dropOn(control<QWidget>("client"), tone));
    }
};

// Undo and Redo carry the name of the step they would take back or redo. One arrow click on the
// attack bar is one step, from 50 to 51; Make adds none.
TEST_F(SynthesizerUndoTest, TheEditMenuFollowsFileAndNamesTheStepItsItemsTakeBackOrRedo) {
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "About", "Help"}));
    ASSERT_EQ(window->editMenu(), window->findChild<QMenu*>("Edit"));
    QStringList editItems;
    for (QAction* action : window->editMenu()->actions()) {
        editItems << (action->isSeparator() ? "-" : action->objectName());
    }
    EXPECT_EQ(editItems,
              (QStringList{"Undo", "Redo", "-", "CopyTone", "PasteTone", "-", "Random", "Mutate",
                           "Generate", "-", "PlayOnChange", "ExtensionPanel", "-", "Language"}));
    EXPECT_EQ(item("Undo")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
    EXPECT_EQ(item("Redo")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    auto items = [this] {
        return QString("%1 %2 | %3 %4")
            .arg(item("Undo")->text(), item("Undo")->isEnabled() ? "on" : "off",
                 item("Redo")->text(), item("Redo")->isEnabled() ? "on" : "off")
            .toStdString();
    };
    EXPECT_EQ(items(), "Undo off | Redo off");
    // One click on the add arrow moves the attack by one, from 50 to 51.
    clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(items(), "Undo Attack on | Redo off");
    click("Command1");  // Make is no step
    EXPECT_EQ(items(), "Undo Attack on | Redo off");
    item("Undo")->trigger();
    EXPECT_EQ(items(), "Undo off | Redo Attack on");
    EXPECT_EQ(value("vasd(0)"), 50);
    item("Redo")->trigger();
    EXPECT_EQ(items(), "Undo Attack on | Redo off");
    EXPECT_EQ(value("vasd(0)"), 51);
}

// Each case resets to the start values with the focus on Make and runs its preparation. It then
// records the looks and the bytes of a make before and after one change, which must add exactly
// one step with the given name. Ctrl+Z from where Make left the focus must restore the earlier
// looks and bytes, and Ctrl+Shift+Z the later ones.
TEST_F(SynthesizerUndoTest, UndoPutsEveryControlBackSoMakeWritesTheBytesOfBeforeAndRedoOfAfter) {
    struct Case {
        const char* name;
        std::function<void()> prepare;  // the user's, before the step
        std::function<void()> change;   // one step
        const char* step;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"an arrow of the attack bar", nothing,
         [this] { clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine); }, "Attack"},
        {"the track of the hold bar", nothing,
         [this] { clickOn("vasd(1)", QStyle::SC_ScrollBarSubPage); }, "Hold"},
        {"End on the release bar", nothing, [this] { keyOn("vasd(2)", Qt::Key_End); }, "Release"},
        {"Page Down on the FM depth", nothing, [this] { keyOn("Vfoval", Qt::Key_PageDown); },
         "FM Depth"},
        {"the wheel over the AM depth", nothing, [this] { turnWheel("Vcoval", 2); }, "AM Depth"},
        {"a base frequency typed as it comes, Enter", nothing,
         [this] { typeInto("Text1", "440.5Hz", Qt::Key_Return); }, "fBase OSC"},
        {"f LFO1 typed, Tab", nothing, [this] { typeInto("Text2", "1e3", Qt::Key_Tab); }, "f LFO1"},
        {"f LFO2 typed, left by a click elsewhere", [this] { keyOn("Vcoval", Qt::Key_End); },
         [this] {
             // Clicking the AM depth thumb takes the focus and commits the text without moving the
             // bar, so the only step is the text's.
             typeInto("Text3", "7", Qt::Key_unknown);
             QTest::mouseClick(control<QScrollBar>("Vcoval"), Qt::LeftButton, {},
                               testing::scrollBarPart(*control<QScrollBar>("Vcoval"),
                                                      QStyle::SC_ScrollBarSlider));
         },
         "f LFO2"},
        {"a volume the bar cannot show, typed", nothing,
         [this] { typeInto("Text5", "0.4", Qt::Key_Tab); }, "Volume"},
        {"the volume bar after a volume it cannot show",
         [this] { typeInto("Text5", "0.4", Qt::Key_Tab); },
         [this] { keyOn("HScroll1", Qt::Key_End); }, "Volume"},
        {"the harmonics box", nothing,
         [this] { QTest::mouseClick(control<QCheckBox>("Cbp"), Qt::LeftButton); }, "Harmonics"},
        {"a rate", nothing,
         [this] { QTest::mouseClick(control<QRadioButton>("Option1(0)"), Qt::LeftButton); },
         "Sample rate"},
        {"the phase list", nothing, [this] { keyOn("cvfp", Qt::Key_Down); }, "Phase"},
        {"a preset loaded", [this] { keyOn("Combo1", Qt::Key_Down); },
         [this] { click("Command4"); }, "Preset"},
        {"a tone file opened with odd texts", [this] { typeInto("Text5", "33", Qt::Key_Return); },
         [this] {
             ToneSettings odd = changedSettings();
             odd.BaseFreq = "880abc";
             odd.Volume = "0.4";
             openToneFile(odd);
         },
         "Open tone"},
        {"a tone file dropped", nothing, [this] { dropToneFile(changedSettings()); }, "Open tone"},
        {"the settings of a later command", nothing,
         [this] { window->applyAsStep(changedSettings(), "Random"); }, "Random"},
        {"Random, by its key where Make left the focus", nothing,
         [] { press(Qt::Key_R, Qt::ControlModifier); }, "Random"},
        {"Mutate", nothing, [this] { item("Mutate")->trigger(); }, "Mutate"},
        {"a tone pasted from a chat message",
         [] {
             // The tone's text sits between other words, as a chat message would hold it, and must
             // still be pasted.
             QGuiApplication::clipboard()->setText(
                 QString::fromStdString("here:\n" + toneFileText(changedSettings()) + "ok?"));
         },
         [] { press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }, "Paste tone"},
    };
    for (const Case& c : cases) {
        window->applyToneSettings(ToneSettings{});
        control<QWidget>("Command1")->setFocus();
        c.prepare();
        const std::string before = looks(*window);
        const auto madeBefore = make();
        const int index = steps().index();
        c.change();
        // The change adds exactly one step, counted from after the preparation.
        EXPECT_EQ(steps().index(), index + 1) << c.name;
        EXPECT_EQ(item("Undo")->text(), QString("Undo ") + c.step) << c.name;
        const std::string after = looks(*window);
        ASSERT_NE(after, before) << c.name;
        const auto madeAfter = make();
        EXPECT_NE(madeAfter, madeBefore) << c.name;
        // From the keyboard, where Make left the focus.
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(looks(*window), before) << c.name;
        EXPECT_EQ(make(), madeBefore) << c.name;
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(looks(*window), after) << c.name;
        EXPECT_EQ(make(), madeAfter) << c.name;
        // After one more undo, Ctrl+Y must redo just as Ctrl+Shift+Z did.
        press(Qt::Key_Z, Qt::ControlModifier);
        press(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(looks(*window), after) << c.name;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// Counts the steps each gesture adds. Each click or key press is one step, while a drag, a held
// key or a held arrow is one step as a whole. Successive wheel notches merge into one. Undoing
// that many steps must restore the looks.
TEST_F(SynthesizerUndoTest, ADragAHeldKeyOrAHeldArrowIsOneStepAndEachClickOrPressIsOne) {
    struct Case {
        const char* name;
        std::function<void()> gesture;
        int steps;
        int attack = 50;  // where the attack bar starts; at 1 a thumb lies exactly on its value
    };
    const Case cases[] = {
        {"two clicks on an arrow",
         [this] {
             clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine);
             clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine);
         },
         2},
        {"a click on the track", [this] { clickOn("vasd(0)", QStyle::SC_ScrollBarAddPage); }, 1},
        {"an arrow held down until it repeats",
         [this] {
             auto* bar = control<QScrollBar>("vasd(0)");
             const QPoint arrow = testing::scrollBarPart(*bar, QStyle::SC_ScrollBarAddLine);
             QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
             // Waits until the held arrow has repeated the attack from 50 up to at least 54 before
             // letting go.
             EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() >= 54; }));
             QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
         },
         1},
        {"two presses of Right",
         [this] {
             keyOn("vasd(0)", Qt::Key_Right);
             keyOn("vasd(0)", Qt::Key_Right);
         },
         2},
        {"Right held down", [this] { holdKey("vasd(0)", Qt::Key_Right, 5); }, 1},
        {"Right held down, then Left",
         [this] {
             holdKey("vasd(0)", Qt::Key_Right, 5);
             keyOn("vasd(0)", Qt::Key_Left);
         },
         2},
        {"the thumb dragged",
         [this] {
             drag("vasd(0)", {5, 5, 5});
         },
         1},
        {"the thumb dragged back to where it was",
         [this] {
             // Starting at 1, where the thumb lies exactly on its value, a drag of 10 pixels and
             // back returns to 1 and adds no step.
             drag("vasd(0)", {10, -10});
         },
         0, 1},
        {"the wheel turned notch by notch",
         [this] {
             for (int notch = 0; notch < 3; ++notch) turnWheel("vasd(0)", 1);
         },
         1},
        {"the wheel turned, then an arrow clicked",
         [this] {
             turnWheel("vasd(0)", 1);
             clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine);
         },
         2},
        {"Down held on the phase list", [this] { holdKey("cvfp", Qt::Key_Down, 3); }, 1},
    };
    for (const Case& c : cases) {
        ToneSettings start;
        start.Attack = c.attack;
        window->applyToneSettings(start);
        const std::string before = looks(*window);
        const int index = steps().index();
        c.gesture();
        EXPECT_EQ(steps().index(), index + c.steps) << c.name;
        // With zero steps no undo runs, and the final check alone shows the looks are unchanged.
        if (c.steps > 0) {
            EXPECT_NE(looks(*window), before) << c.name;
        }
        for (int step = 0; step < c.steps; ++step) item("Undo")->trigger();
        EXPECT_EQ(looks(*window), before) << c.name;
    }
}

// While the thumb is dragged, toneChangedByUser fires at each new place, and readToneSettings
// already gives that place, rising from 50. The bar's value, its display and the history change
// only on release, and the release fires nothing more.
TEST_F(SynthesizerUndoTest, ADraggedThumbTellsEachOfItsPlacesAndShowsItsValueWhenLetGo) {
    auto* bar = control<QScrollBar>("vasd(0)");
    std::vector<int> told;
    QObject::connect(window.get(), &SynthesizerWindow::toneChangedByUser, window.get(),
                     [&] { told.push_back(window->readToneSettings().Attack); });
    QPoint at = testing::scrollBarPart(*bar, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    for (int move = 0; move < 3; ++move) {
        at.rx() += 6;
        QTest::mouseMove(bar, at);
    }
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.front(), 50);
    // As designed, the bar takes its value, and the displays follow it, when it is let go.
    EXPECT_EQ(text("Label9(0)"), "50");
    // No step exists while the thumb is still held.
    EXPECT_EQ(steps().count(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(told.size(), 3u);  // the last place was told already
    EXPECT_EQ(value("vasd(0)"), told.back());
    EXPECT_EQ(text("Label9(0)"), QString::number(told.back()));
    EXPECT_EQ(item("Undo")->text(), "Undo Attack");
}

// The cases run in order on one window, each on the state the last left. emitted counts
// toneChangedByUser signals and steps the move of the history index. Only the user's changes
// signal; the program's own applyToneSettings and applyPreset do not. A held key or a drag signals
// at each change but makes one step, a change ending where it began makes none, and Undo and Redo
// signal too.
TEST_F(SynthesizerUndoTest, ToneChangedByUserFollowsTheUsersChangesOnlyAndEveryStepIsOne) {
    QSignalSpy told(window.get(), &SynthesizerWindow::toneChangedByUser);
    // Nothing of the start-up: showing the window and the events it brings.
    QTest::qWait(50);
    EXPECT_EQ(told.count(), 0);
    struct Case {
        const char* name;
        std::function<void()> action;
        int emitted;
        int steps;  // how far the history's index moves
    };
    const Case cases[] = {
        {"the program's settings", [this] { window->applyToneSettings(changedSettings()); }, 0, 0},
        {"the program's preset", [this] { window->applyPreset(2); }, 0, 0},
        {"a text typed", [this] { typeInto("Text1", "440", Qt::Key_unknown); }, 0, 0},
        {"... committed by Enter", [this] { keyOn("Text1", Qt::Key_Return); }, 1, 1},
        {"a box passed through by Tab", [this] { keyOn("Text2", Qt::Key_Tab); }, 0, 0},
        {"a text typed as it was", [this] { typeInto("Text2", "4", Qt::Key_Tab); }, 0, 0},
        {"Left on a bar", [this] { keyOn("vasd(0)", Qt::Key_Left); }, 1, 1},
        {"Left held with three repeats", [this] { holdKey("vasd(0)", Qt::Key_Left, 3); }, 4, 1},
        {"Home", [this] { keyOn("vasd(0)", Qt::Key_Home); }, 1, 1},
        {"Left at the least value", [this] { keyOn("vasd(0)", Qt::Key_Left); }, 0, 0},
        {"a thumb dragged over three places",
         [this] {
             drag("vasd(1)", {6, 6, 6});
         },
         3, 1},
        {"a thumb dragged back",
         [this] {
             drag("vasd(1)", {12, -12});
         },
         2, 0},
        {"the harmonics box",
         [this] { QTest::mouseClick(control<QCheckBox>("Cbp"), Qt::LeftButton); }, 1, 1},
        {"a rate",
         [this] { QTest::mouseClick(control<QRadioButton>("Option1(1)"), Qt::LeftButton); }, 1, 1},
        {"the chosen rate again",
         [this] { QTest::mouseClick(control<QRadioButton>("Option1(1)"), Qt::LeftButton); }, 0, 0},
        {"the phase list", [this] { keyOn("cvfp", Qt::Key_Up); }, 1, 1},
        {"a preset chosen", [this] { keyOn("Combo1", Qt::Key_Down); }, 0, 0},
        {"... and loaded", [this] { click("Command4"); }, 1, 1},
        {"... and loaded again", [this] { click("Command4"); }, 0, 0},
        {"Make", [this] { click("Command1"); }, 0, 0},
        {"Save tone",
         [this] {
             dialogs.chosenFiles = {QString::fromStdString((folder / "saved.kst").string())};
             window->saveToneSettingsFile();
         },
         0, 0},
        {"Undo", [this] { item("Undo")->trigger(); }, 1, -1},
        {"Redo", [this] { item("Redo")->trigger(); }, 1, 1},
        {"Undo with nothing to redo after", [this] { item("Redo")->trigger(); }, 0, 0},
        {"Open tone", [this] { openToneFile(ToneSettings{}); }, 1, 1},
        {"a dropped tone file", [this] { dropToneFile(changedSettings()); }, 1, 1},
        {"applyAsStep", [this] { window->applyAsStep(ToneSettings{}, "Random"); }, 1, 1},
        {"applyAsStep of what the controls hold",
         [this] { window->applyAsStep(window->readToneSettings(), "Random"); }, 0, 0},
    };
    for (const Case& c : cases) {
        const int emittedBefore = static_cast<int>(told.count());
        const int index = steps().index();
        c.action();
        EXPECT_EQ(told.count() - emittedBefore, c.emitted) << c.name;
        EXPECT_EQ(steps().index() - index, c.steps) << c.name;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

TEST_F(SynthesizerUndoTest, ATypedTextIsAStepOnceCommittedAndCtrlZInTheBoxIsTheBoxs) {
    // Typing makes no step; leaving the box by a click elsewhere commits the text first.
    typeInto("Text3", "7", Qt::Key_unknown);
    EXPECT_EQ(steps().count(), 0);
    // The click leaves Text3 and commits "7" as its own step before the arrow's step, so the
    // history reads f LFO2 and then AM Depth.
    clickOn("Vcoval", QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(steps().count(), 2);
    EXPECT_EQ(steps().text(0), "f LFO2");
    EXPECT_EQ(steps().text(1), "AM Depth");

    // Inside a box, Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y edit its text, and the history stays.
    auto* base = control<QLineEdit>("Text1");
    typeInto("Text1", "44", Qt::Key_unknown);
    // These keys reach the box's own text undo and leave the window's history at two steps.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(base->text(), "880");
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(base->text(), "44");
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(base->text(), "44");
    EXPECT_EQ(steps().count(), 2);
    EXPECT_EQ(steps().index(), 2);

    // Undo run from the menu (or by a key no box takes) commits the text before it takes it back.
    item("Undo")->trigger();
    EXPECT_EQ(base->text(), "880");
    EXPECT_EQ(item("Redo")->text(), "Redo fBase OSC");
    // Outside a text box, a read-only one included, Ctrl+Z is the window's.
    control<QWidget>("stime")->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Z undoes AM Depth, the latest step once the committed base frequency was taken back.
    // The AM depth returns to 20 while Text3 keeps its 7.
    EXPECT_EQ(value("Vcoval"), 20);
    EXPECT_EQ(text("Text3"), "7");
}

// Text being typed becomes a step before the applied settings' own step. Two undos therefore go
// first to the typed 12 (with the bar at 12) and then to the start values.
TEST_F(SynthesizerUndoTest, ApplyAsStepCommitsATextBeingTypedAsAStepOfItsOwnFirst) {
    typeInto("Text5", "12", Qt::Key_unknown);
    window->applyAsStep(changedSettings(), "Mutate");
    EXPECT_EQ(window->readToneSettings(), changedSettings());
    item("Undo")->trigger();
    EXPECT_EQ(text("Text5"), "12");
    EXPECT_EQ(value("HScroll1"), 12);
    item("Undo")->trigger();
    EXPECT_EQ(window->readToneSettings(), ToneSettings{});
}

// 1001 steps set the attack to 2, 3, ..., 1000, 1, 2, and only the latest 1000 are kept. Undoing
// all of them ends at the state before the oldest kept step, which is what the dropped first step
// set: an attack of 2.
TEST_F(SynthesizerUndoTest, TheHistoryKeepsTheLatestThousandSteps) {
    for (int attack = 1; attack <= 1001; ++attack) {
        ToneSettings settings;
        settings.Attack = attack % 1000 + 1;  // 2, 3, ..., 1000, 1, 2
        window->applyAsStep(settings, "Random");
    }
    EXPECT_EQ(steps().count(), 1000);
    while (item("Undo")->isEnabled()) item("Undo")->trigger();
    EXPECT_EQ(value("vasd(0)"), 2);  // the first step's, the oldest kept
}

// Passes if the window can be destroyed while Text1 holds uncommitted text without failing.
TEST_F(SynthesizerUndoTest, AWindowGoneWhileATextIsTypedTakesItsHistoryWithIt) {
    typeInto("Text1", "1234567890123456789012345", Qt::Key_unknown);
    window.reset();  // the box loses its focus as the window goes
}

// Finding a sound: Random, Mutate, the locks, the clipboard and Play on change.

// The entry of `control` in the tone file text of `settings` ("Attack=50"): its value as the
// control holds it, whatever the control's kind.
std::string entryOf(const ToneSettings& settings, ToneControl control) {
    const std::string text = toneFileText(settings);
    // The leading newline stops a name from matching inside another entry's name, and adding 1
    // skips that newline.
    const std::size_t start = text.find("\n" + std::string(toneControlName(control)) + "=") + 1;
    // The entry ends at the first CR or LF, so either line ending works.
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// How much two colours stand out from each other, from 1:1 to 21:1, as WCAG measures it.
double contrast(QColor a, QColor b) {
    auto luminance = [](QColor colour) {
        auto linear = [](int channel) {
            const double value = channel / 255.0;
            // Converts an sRGB channel to linear light, using WCAG's threshold of 0.03928.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
               0.0722 * linear(colour.blue());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter luminance over the darker, each plus 0.05. White on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Adds lock and context-menu helpers. Each tone control's lock item is named "Lock" followed by
// toneControlName.
class SynthesizerExploreTest : public SynthesizerUndoTest {
protected:
    QAction* lockItem(ToneControl control) {
        return item(("Lock" + std::string(toneControlName(control))).c_str());
    }
    // Sets every lock item, ticking only those listed in `locked`.
    void lockOnly(std::initializer_list<ToneControl> locked) {
        for (ToneControl control : kToneControls) {
            lockItem(control)->setChecked(std::find(locked.begin(), locked.end(), control) !=
                                          locked.end());
        }
    }
    QClipboard& clipboard() { return *QGuiApplication::clipboard(); }
    // The items of the context menu that `open` opens: each item's object name, or its text
    // when it has none, and "-" for a separator. `choose` runs on the menu while it shows; the
    // menu is closed then.
    QStringList contextMenu(const std::function<void()>& open,
                            const std::function<void()>& choose = {}) {
        QStringList items;
        bool shown = false;
        // The zero-delay timer fires once open() has brought the menu up and its event loop is
        // running, so the menu is read and closed from inside. If no popup is active then, shown
        // stays false and the wait below fails after 2 s.
        QTimer::singleShot(0, window.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            shown = true;
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator()            ? QString("-")
                          : action->objectName().isEmpty() ? action->text()
                                                           : action->objectName());
            }
            if (choose) choose();
            menu->close();
        });
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 2000)) << "no context menu showed";
        // The menu is gone, and the window active again (offscreen, a closed menu stays the
        // active window until it is deleted).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        activate(*window);
        return items;
    }
    // The window's place of the widgets of `control`, together.
    QRect placeOf(ToneControl control) {
        QRect place;
        for (const QWidget* widget : window->toneControlWidgets(control)) {
            // Maps each widget's origin into window coordinates and joins the rectangles into one
            // bounding rectangle. The empty starting QRect adds nothing.
            place |= QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        }
        return place;
    }
};

// No shortcut may belong to two actions. Inside a box, plain Ctrl+C and Ctrl+V work on its text,
// while the Shift forms copy the whole tone, including the uncommitted 440 in Text2.
TEST_F(SynthesizerExploreTest, TheItemsShowTheirKeysAndLeaveTheTextBoxesTheirOwn) {
    const std::pair<const char*, const char*> keys[] = {{"CopyTone", "Ctrl+Shift+C"},
                                                        {"PasteTone", "Ctrl+Shift+V"},
                                                        {"Random", "Ctrl+R"},
                                                        {"Mutate", "Ctrl+M"},
                                                        {"PlayOnChange", "Ctrl+P"}};
    for (const auto& [name, key] : keys) {
        EXPECT_EQ(item(name)->shortcuts(), QList<QKeySequence>{QKeySequence(key)}) << name;
    }
    EXPECT_TRUE(item("PlayOnChange")->isCheckable());
    QList<QKeySequence> taken;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(taken.contains(key)) << key.toString().toStdString();
            taken << key;
        }
    }

    // In a box, Ctrl+C and Ctrl+V copy and paste its text; with Shift, the tone.
    auto* base = control<QLineEdit>("Text1");
    typeInto("Text1", "440", Qt::Key_unknown);
    base->selectAll();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard().text(), "440");
    typeInto("Text2", "", Qt::Key_unknown);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text("Text2"), "440");
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard().text().toStdString(), toneFileText(window->readToneSettings()));
    EXPECT_EQ(window->readToneSettings().VfoFreq, "440");
    // Random from inside a box makes the typed text a step of its own first.
    typeInto("Text3", "7", Qt::Key_unknown);
    // Random from a box with uncommitted text first commits it as its own step. Undoing Random
    // therefore leaves Text3 at 7, and the next undo names f LFO2.
    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(item("Undo")->text(), "Undo Random");
    item("Undo")->trigger();
    EXPECT_EQ(text("Text3"), "7");
    EXPECT_EQ(item("Undo")->text(), "Undo f LFO2");
}

// For each widget of each tone control, a right click through the window and Shift+F10 on the
// focused widget must open the same menu, ending with that control's Lock item. Text boxes keep
// their Copy and Paste items above it, scroll bars keep items of their own, and the others show
// the lock alone. The first menu locks, the second unlocks, and neither adds a step.
TEST_F(SynthesizerExploreTest, EveryToneControlOffersLockInItsMenuByMouseAndByKeyboard) {
    for (ToneControl tone : kToneControls) {
        QAction* lock = lockItem(tone);
        ASSERT_TRUE(lock) << toneControlName(tone);
        EXPECT_EQ(lock->text(), "Lock");
        EXPECT_TRUE(lock->isCheckable());
        for (QWidget* widget : window->toneControlWidgets(tone)) {
            const std::string name = widget->objectName().toStdString();
            // A right click, through the window as the desktop delivers it.
            const QPoint at = widget->mapTo(window.get(), QPoint(3, widget->height() / 2));
            // Three pixels in from the widget's left edge at half its height, in window
            // coordinates, as the window handle receives the click.
            const QStringList byMouse = contextMenu(
                [this, at] { QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at); },
                [lock] { lock->trigger(); });
            EXPECT_TRUE(window->toneLocks().isLocked(tone)) << name;
            ASSERT_FALSE(byMouse.isEmpty()) << name;
            EXPECT_EQ(byMouse.last(), lock->objectName()) << name;
            if (qobject_cast<QLineEdit*>(widget)) {
                // The box's own items stay, above.
                EXPECT_EQ(byMouse.filter(QRegularExpression("^&(Copy|Paste)\t")).size(), 2)
                    << name << ": " << byMouse.join(" ").toStdString();
            } else if (qobject_cast<QScrollBar*>(widget)) {
                EXPECT_GT(byMouse.size(), 2) << name;
            } else {
                EXPECT_EQ(byMouse, QStringList{lock->objectName()}) << name;
            }
            // Shift+F10 where the focus is opens the same menu.
            widget->setFocus();
            const QStringList byKeyboard = contextMenu(
                [] { press(Qt::Key_F10, Qt::ShiftModifier); }, [lock] { lock->trigger(); });
            EXPECT_EQ(byKeyboard, byMouse) << name;
            // The keyboard's menu triggered the same item again, turning the lock back off.
            EXPECT_FALSE(window->toneLocks().isLocked(tone)) << name;
        }
    }
    EXPECT_EQ(steps().count(), 0);  // locks are no steps
}

// A window seeded with 7 and a RandomSource seeded with 7 draw in the same order, so randomTone
// and mutateTone on the test's side predict each press. Across 20 alternating presses, every
// unlocked control must change at least once, and every locked one must keep its start text, "1e3
// Hz" and "33.0" included.
TEST_F(SynthesizerExploreTest, RandomAndMutateDrawFromTheSeedAndLeaveLockedControlsAsTyped) {
    window = newWindow({}, 7);
    activate(*window);
    RandomSource seeded(7);
    ToneSettings start = changedSettings();
    start.BaseFreq = "1e3 Hz";
    start.Volume = "33.0";
    // Each control locked alone, then all, then none.
    std::vector<std::vector<ToneControl>> cases;
    for (ToneControl control : kToneControls) cases.push_back({control});
    cases.emplace_back(kToneControls.begin(), kToneControls.end());
    // An empty vector: the case with no lock at all.
    cases.emplace_back();
    for (const std::vector<ToneControl>& locked : cases) {
        ToneLocks locks;
        for (ToneControl control : kToneControls) {
            const bool on = std::find(locked.begin(), locked.end(), control) != locked.end();
            lockItem(control)->setChecked(on);
            locks.setLocked(control, on);
        }
        const std::string name = locked.size() == 1 ? std::string(toneControlName(locked[0]))
                                                    : std::to_string(locked.size()) + " locked";
        window->applyToneSettings(start);
        const int index = steps().index();
        std::set<ToneControl> moved;
        for (int press = 0; press < 20; ++press) {
            const bool random = press % 2 == 0;
            const ToneSettings before = window->readToneSettings();
            item(random ? "Random" : "Mutate")->trigger();
            const ToneSettings after = window->readToneSettings();
            // The expected tone uses the same locks and the shared seeded source, so one extra or
            // missing draw by the window shifts every later press.
            EXPECT_EQ(after, random ? randomTone(before, locks, seeded)
                                    : mutateTone(before, locks, seeded))
                << name << " press " << press;
            for (ToneControl control : kToneControls) {
                if (entryOf(after, control) != entryOf(before, control)) moved.insert(control);
            }
        }
        // The locked controls never moved and kept the start's texts; every other one moved.
        EXPECT_EQ(moved.size(), kToneControls.size() - locked.size()) << name;
        for (ToneControl control : locked) {
            EXPECT_FALSE(moved.contains(control)) << name;
            EXPECT_EQ(entryOf(window->readToneSettings(), control), entryOf(start, control))
                << name;
        }
        // Each press is a step, except when every control is locked and nothing can change.
        EXPECT_EQ(steps().index() - index, locked.size() == kToneControls.size() ? 0 : 20) << name;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// Copy tone puts on the clipboard exactly the bytes Save tone writes. Pasting applies every value,
// including the locked volume, as one step named Paste tone. Undo brings back both the settings
// and the made bytes.
TEST_F(SynthesizerExploreTest, CopyToneGivesTheTextSaveToneWritesAndPasteToneTakesItBack) {
    ToneSettings copied = changedSettings();
    copied.BaseFreq = "1e3 Hz";
    copied.Volume = "33.0";
    window->applyToneSettings(copied);
    item("CopyTone")->trigger();
    const auto saved = folder / "copied.kst";
    dialogs.chosenFiles = {QString::fromStdString(saved.string())};
    window->saveToneSettingsFile();
    const std::vector<std::uint8_t> bytes = readAll(saved);
    EXPECT_EQ(clipboard().text().toStdString(), std::string(bytes.begin(), bytes.end()));

    // Pasted over other settings as one step, a locked control included: locks hold against
    // Random and Mutate only.
    lockOnly({ToneControl::Volume});
    window->applyToneSettings(ToneSettings{});
    const auto madeBefore = make();
    item("PasteTone")->trigger();
    EXPECT_EQ(window->readToneSettings(), copied);
    EXPECT_EQ(item("Undo")->text(), "Undo Paste tone");
    item("Undo")->trigger();
    EXPECT_EQ(window->readToneSettings(), ToneSettings{});
    EXPECT_EQ(make(), madeBefore);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// Text without a [Ktone] section (empty, prose, or only other sections such as Ktone2) is refused
// with one message and no change or step. A NUL inside a value is refused with a message naming
// that box's caption.
TEST_F(SynthesizerExploreTest, TextThatHoldsNoToneIsRefusedWithAMessageAndChangesNothing) {
    const QString noTone =
        "クリップボードのテキストは音色ではありません。\n[Ktone] セクションがありません。";
    const QString withNul = QString("[Ktone]\nBaseFreq=44") + QChar(0) + "0\n";
    const std::pair<const char*, QString> refused[] = {
        {"", noTone},
        {"Try 880 Hz with Attack=5, it is great", noTone},
        {"[Ksequence]\nTempo=1\n[Ktone2]\nBaseFreq=440\n", noTone},
    };
    auto refusesToPaste = [&](const QString& text, const QString& message) {
        window->applyToneSettings(changedSettings());
        clipboard().setText(text);
        const std::string before = looks(*window);
        const int index = steps().index();
        item("PasteTone")->trigger();
        EXPECT_EQ(dialogs.messages.value(dialogs.messages.size() - 1), message)
            << text.toStdString();
        EXPECT_EQ(looks(*window), before) << text.toStdString();
        EXPECT_EQ(steps().index(), index) << text.toStdString();
    };
    for (const auto& [text, message] : refused) refusesToPaste(text, message);
    refusesToPaste(withNul, "fBase OSC の値を貼り付けられません。\nNUL 文字が入っています。");
    EXPECT_EQ(dialogs.messages.size(), 4);

    // A text no tone file can carry is not copied either.
    clipboard().setText("kept");
    setText("Text3", QString("7") + QChar(0));
    item("CopyTone")->trigger();
    // Copy tone refuses a value with a NUL the same way and leaves the clipboard's text as it was.
    EXPECT_EQ(dialogs.messages.value(4),
              "f LFO2 の値をコピーできません。\nNUL 文字が入っています。");
    EXPECT_EQ(clipboard().text(), "kept");
}

// Play on change starts unticked, and Ctrl+P ticks it. Each change by the user then streams the
// tone the controls now hold from memory: committed texts, each drag place, Random, Mutate, Undo,
// Redo and a loaded preset. Uncommitted text, the program's own settings, and any change while
// Make would refuse stream nothing. No file is written, and nothing goes through play.
TEST_F(SynthesizerExploreTest, PlayOnChangePlaysEachChangeOfTheUserFromMemoryButNoRefusedOne) {
    auto* playOnChange = item("PlayOnChange");
    EXPECT_FALSE(playOnChange->isChecked());
    clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine);
    EXPECT_TRUE(player.streamed.empty());
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(playOnChange->isChecked());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::size_t played;
    };
    const Case cases[] = {
        {"ticking it", [] {}, 0},
        {"an arrow of a bar", [this] { clickOn("vasd(0)", QStyle::SC_ScrollBarAddLine); }, 1},
        {"a text typed", [this] { typeInto("Text1", "440", Qt::Key_unknown); }, 0},
        {"... and committed", [] { press(Qt::Key_Return); }, 1},
        {"a thumb dragged over three places",
         [this] {
             drag("vasd(1)", {6, 6, 6});
         },
         3},
        {"Random", [this] { item("Random")->trigger(); }, 1},
        {"Mutate", [this] { item("Mutate")->trigger(); }, 1},
        {"Undo", [this] { item("Undo")->trigger(); }, 1},
        {"Redo", [this] { item("Redo")->trigger(); }, 1},
        {"a preset", [this] { keyOn("Combo1", Qt::Key_Down); }, 0},
        {"... loaded", [this] { click("Command4"); }, 1},
        {"the program's own settings", [this] { window->applyToneSettings(ToneSettings{}); }, 0},
        {"a frequency Make refuses", [this] { typeInto("Text2", "-1", Qt::Key_Return); }, 0},
        {"a change while it is refused", [this] { keyOn("vasd(2)", Qt::Key_Home); }, 0},
        {"the frequency mended", [this] { typeInto("Text2", "6", Qt::Key_Return); }, 1},
        {"a volume Make refuses", [this] { typeInto("Text5", "101", Qt::Key_Return); }, 0},
    };
    for (const Case& c : cases) {
        const std::size_t before = player.streamed.size();
        c.change();
        // Counts streams per change; for example, a drag over three places streams three tones.
        ASSERT_EQ(player.streamed.size() - before, c.played) << c.name;
        if (c.played == 0) continue;
        // The tone the controls hold now, from its first device buffer on.
        EXPECT_GE(player.readyWhenStreamed.back(),
                  std::min(player.bufferFrames, player.streamed.back()->length()))
            << c.name;
        EXPECT_EQ(testing::wholeSamples(*player.streamed.back()),
                  synthesizeTone(window->readToneParameters()))
            << c.name;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(std::filesystem::exists(toneFile()));
    // Unticked, it plays nothing again.
    const std::size_t played = player.streamed.size();
    item("PlayOnChange")->trigger();
    typeInto("Text5", "50", Qt::Key_Return);
    item("Random")->trigger();
    EXPECT_EQ(player.streamed.size(), played);
}

// Reads the default settings path with XDG_CONFIG_HOME pointing into the test folder, then
// restores the variable or removes it if it was unset.
TEST_F(SynthesizerExploreTest, LocksAndPlayOnChangeAreKeptInTheSettingsFileForTheNextWindow) {
    // The user's settings file, here under a configuration folder of the test's own.
    const char* userConfig = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> kept =
        userConfig ? std::optional<std::string>(userConfig) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // The path must be config, then ksynth, then ksynth.ini under the test folder.
    const std::filesystem::path file = ProgramSettings::defaultFile();
    if (kept) {
        setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    ASSERT_EQ(file, folder / "config" / "ksynth" / "ksynth.ini");

    auto lockedNow = [this] {
        std::vector<ToneControl> locked;
        for (ToneControl control : kToneControls) {
            if (window->toneLocks().isLocked(control)) locked.push_back(control);
        }
        return locked;
    };
    window = newWindow(file);
    EXPECT_EQ(lockedNow(), std::vector<ToneControl>{});
    EXPECT_FALSE(item("PlayOnChange")->isChecked());
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written until something changes
    lockItem(ToneControl::Attack)->trigger();
    lockItem(ToneControl::Volume)->trigger();
    item("PlayOnChange")->trigger();

    window = newWindow(file);
    EXPECT_EQ(lockedNow(), (std::vector<ToneControl>{ToneControl::Attack, ToneControl::Volume}));
    EXPECT_TRUE(item("PlayOnChange")->isChecked());
    // LockMarks shows while any lock is on.
    EXPECT_TRUE(control<QWidget>("LockMarks")->isVisibleTo(window.get()));
    lockItem(ToneControl::Attack)->trigger();
    item("PlayOnChange")->trigger();

    window = newWindow(file);
    EXPECT_EQ(lockedNow(), std::vector<ToneControl>{ToneControl::Volume});
    EXPECT_FALSE(item("PlayOnChange")->isChecked());
    // A window given no settings file starts with none of them.
    window = newWindow();
    EXPECT_EQ(lockedNow(), std::vector<ToneControl>{});
    EXPECT_FALSE(control<QWidget>("LockMarks")->isVisibleTo(window.get()));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// A folder at the file's path, and a file where its folder should be, each make keeping the
// settings fail. The first failure shows one message naming the test folder, and a later one shows
// none.
TEST_F(SynthesizerExploreTest, SettingsThatCannotBeReadOrKeptLeaveEverythingWorkingAndSaySoOnce) {
    std::filesystem::create_directories(folder / "folder.ini");
    const std::uint8_t byte = 'x';
    testing::writeBytes(folder / "plain", std::span(&byte, 1));
    // A folder where the file should be, and a file where its folder should be.
    for (const std::filesystem::path& file : {folder / "folder.ini", folder / "plain" / "k.ini"}) {
        dialogs.messages.clear();
        window = newWindow(file, 1);
        EXPECT_FALSE(window->toneLocks().isLocked(ToneControl::Attack));
        lockItem(ToneControl::Attack)->trigger();
        ASSERT_EQ(dialogs.messages.size(), 1) << file;
        EXPECT_TRUE(dialogs.messages[0].contains(QString::fromStdString(folder.path().string())))
            << dialogs.messages[0].toStdString();
        // The lock holds all the same, and Play on change works; no second message.
        item("PlayOnChange")->trigger();
        const std::size_t played = player.streamed.size();
        item("Random")->trigger();
        // The lock still holds against Random (the attack stays 50), and Play on change still
        // streams one tone.
        EXPECT_EQ(value("vasd(0)"), 50) << file;
        EXPECT_EQ(player.streamed.size(), played + 1) << file;
        lockItem(ToneControl::Attack)->trigger();
        EXPECT_EQ(dialogs.messages.size(), 1) << file;
    }
}

// Under the starting palette and a dark one, locking a control must leave its own pixels as they
// were. It must draw a mark just outside each of its four sides with a contrast of at least 3 to 1
// against the window colour. Unlocking must restore the whole picture.
TEST_F(SynthesizerExploreTest, ALockedControlIsFramedInAColourThatStandsOutAndCoversNothingOfIt) {
    for (const QPalette& palette : {window->palette(), testing::darkPalette()}) {
        window->setPalette(palette);
        const QColor background = palette.color(QPalette::Window);
        for (ToneControl control : {ToneControl::Attack, ToneControl::SampleRate,
                                    ToneControl::Volume, ToneControl::BaseFreq}) {
            const std::string name(toneControlName(control));
            const QImage before = window->grab().toImage();
            lockItem(control)->setChecked(true);
            const QImage after = window->grab().toImage();
            const QRect place = placeOf(control);
            // The control's own rectangle must be pixel for pixel what it was before the lock.
            EXPECT_TRUE(after.copy(place) == before.copy(place)) << name;
            const QPoint centre = place.center();
            for (const QPoint outside :
                 {QPoint(centre.x(), place.top() - 1), QPoint(centre.x(), place.bottom() + 1),
                  QPoint(place.left() - 1, centre.y()), QPoint(place.right() + 1, centre.y())}) {
                const QColor mark = after.pixelColor(outside);
                // Each of the four points lies one pixel outside the control, at the middle of a
                // side.
                EXPECT_GE(contrast(mark, background), 3.0)
                    << name << " at " << outside.x() << "," << outside.y() << ": "
                    << mark.name().toStdString();
            }
            lockItem(control)->setChecked(false);
            EXPECT_TRUE(window->grab().toImage() == before) << name;
        }
    }
}

// The window in English, and the Language menu.

class SynthesizerLanguageTest : public SynthesizerExploreTest {
protected:
    // The tooltip of the named control, used here as a text that follows the language.
    QString tip(const char* name) { return control<QWidget>(name)->toolTip(); }
    // The window's texts that follow the language, each as "name: text".
    QStringList languageTexts() {
        QStringList texts;
        for (const char* name : {"Text1", "Cbp", "Combo1", "cvfp", "Picture1(0)", "hold",
                                 "Label8(2)", "Option1(0)", "Command1", "Command3"}) {
            texts << QString(name) + ": " + tip(name);
        }
        // The seventh preset name follows the language too.
        texts << "Combo1(6): " + control<QComboBox>("Combo1")->itemText(6);
        return texts;
    }
    void choose(const char* language) {
        item(language)->trigger();
        // The windows are told of the change through the message loop.
        QCoreApplication::processEvents();
    }
};

// The expected texts in Japanese; kEnglishTexts lists the same controls in the same order in
// English.
const QStringList kJapaneseTexts = {"Text1: 源発振周波数",
                                    "Cbp: 高調波",
                                    "Combo1: サンプル設定",
                                    "cvfp: 位相",
                                    "Picture1(0): 立ち上がり時間",
                                    "hold: 保持時間",
                                    "Label8(2): 立下り時間",
                                    "Option1(0): サンプリングレート",
                                    "Command1: 音を作成",
                                    "Command3: 簡易シーケンサーを表示",
                                    "Combo1(6): 鈴虫"};
const QStringList kEnglishTexts = {"Text1: Base oscillator frequency",
                                   "Cbp: Harmonics",
                                   "Combo1: Preset sounds",
                                   "cvfp: Phase",
                                   "Picture1(0): Attack time",
                                   "hold: Hold time",
                                   "Label8(2): Release time",
                                   "Option1(0): Sampling rate",
                                   "Command1: Make the sound",
                                   "Command3: Show the simple sequencer",
                                   "Combo1(6): Bell cricket"};

// The language is set before the window is built. Tips, the preset name, messages and the help
// page then follow English, while the button captions and menu texts stay as designed. The four
// messages come from Save without a tone, a paste without [Ktone], a copy with a NUL and help
// without a browser; the cancelled Save tone shows none.
TEST_F(SynthesizerLanguageTest, InEnglishTheTipsPresetsMessagesAndHelpAreEnglish) {
    const testing::LanguageForTest english(Language::English);
    window = newWindow();
    activate(*window);
    EXPECT_EQ(languageTexts(), kEnglishTexts);
    // The designed captions and the menus are the same in both languages.
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "Make");
    EXPECT_EQ(item("Save")->text(), "Save");

    item("Save")->trigger();  // no tone made yet
    clipboard().setText("[Other]\nBaseFreq=1\n");
    item("PasteTone")->trigger();
    setText("Text1", QString("7") + QChar(0));
    item("CopyTone")->trigger();
    item("SaveTone")->trigger();  // cancelled
    shell.opens = false;
    item("Help")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 4) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(dialogs.messages[0], "There is no sound to save. Make one with Make first.");
    EXPECT_EQ(dialogs.messages[1],
              "The clipboard's text is not a tone.\nIt has no [Ktone] section.");
    // The reason comes from the tone file's own messages.
    EXPECT_TRUE(dialogs.messages[2].startsWith("Cannot copy the value of fBase OSC.\n"))
        << dialogs.messages[2].toStdString();
    EXPECT_EQ(dialogs.messages[3].toStdString(),
              "Cannot show the help.\n" + folder.path().string() +
                  "/KSHelp-en.htm\nNo program that opens HTML files (a web browser) was found.");
    EXPECT_EQ(dialogs.saveFilters, QStringList{"Tone files (*.kst *.KST);;All files (*)"});
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_TRUE(shell.opened[0].endsWith("/KSHelp-en.htm"));
}

// Selects each of the seven presets in turn, so each English name is the one shown and checked for
// clipping.
TEST_F(SynthesizerLanguageTest, EveryPresetNameFitsTheListInEnglish) {
    const testing::LanguageForTest english(Language::English);
    window = newWindow();
    for (int preset = 0; preset < 7; ++preset) {
        control<QComboBox>("Combo1")->setCurrentIndex(preset);
        EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{})
            << control<QComboBox>("Combo1")->currentText().toStdString();
    }
}

// Starts with System ticked and Japanese texts. Choosing English switches the open window at once,
// keeps the selected preset and the typed text, adds no step and stores the choice in the settings
// file. A new window on the file starts with that choice, and with the locale set to C.UTF-8,
// System gives English.
TEST_F(SynthesizerLanguageTest, TheLanguageMenuSwitchesTheOpenWindowAtOnceAndKeepsTheChoice) {
    const testing::WindowsLanguageForTest speaking(Language::Japanese);
    const std::filesystem::path file = folder / "ksynth.ini";
    const testing::LocaleForTest englishSystem({"LANG=C.UTF-8"});
    window = newWindow(file);
    activate(*window);
    auto checked = [this] {
        QStringList names;
        for (QAction* action : window->findChild<QMenu*>("Language")->actions()) {
            names << action->objectName() + (action->isChecked() ? " on" : " off");
        }
        return names.join(" | ");
    };
    EXPECT_EQ(checked(), "LanguageSystem on | LanguageJapanese off | LanguageEnglish off");
    EXPECT_EQ(item("LanguageJapanese")->text(), "日本語");
    EXPECT_EQ(languageTexts(), kJapaneseTexts);
    // A chosen preset and a text being typed stay as they are.
    control<QComboBox>("Combo1")->setCurrentIndex(3);
    control<QLineEdit>("Text1")->setFocus();
    QTest::keyClicks(control<QLineEdit>("Text1"), "1");
    const int steps = window->undoStack().count();

    choose("LanguageEnglish");
    EXPECT_EQ(text::currentLanguage(), Language::English);
    EXPECT_EQ(languageTexts(), kEnglishTexts);
    EXPECT_EQ(checked(), "LanguageSystem off | LanguageJapanese off | LanguageEnglish on");
    EXPECT_EQ(control<QComboBox>("Combo1")->currentText(), "Fall");
    // The "1" typed at the start of the box stays in front of 880, uncommitted, through the
    // switch.
    EXPECT_EQ(text("Text1"), "1880");
    EXPECT_EQ(window->undoStack().count(), steps);
    // The choice is read back from the settings file itself, not from the window.
    EXPECT_EQ(readLanguageChoice(ProgramSettings(file)), LanguageChoice::English);

    // The next window starts with the choice ticked.
    window = newWindow(file);
    // A window built on the same file starts with English ticked, not System.
    EXPECT_EQ(checked(), "LanguageSystem off | LanguageJapanese off | LanguageEnglish on");
    choose("LanguageJapanese");
    EXPECT_EQ(languageTexts(), kJapaneseTexts);
    EXPECT_EQ(readLanguageChoice(ProgramSettings(file)), LanguageChoice::Japanese);
    // Following the system: English here.
    choose("LanguageSystem");
    EXPECT_EQ(text::currentLanguage(), Language::English);
    EXPECT_EQ(languageTexts(), kEnglishTexts);
    EXPECT_EQ(readLanguageChoice(ProgramSettings(file)), LanguageChoice::System);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

}  // namespace
}  // namespace ksynth
