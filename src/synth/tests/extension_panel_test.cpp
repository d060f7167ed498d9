/*
 * Drives a shown synthesizer window and its extension panel through Qt Test, checking how a tone
 * with the extension comes in and goes out, how panel changes become undo steps and play, how
 * locks hold under Mutate and Generate and outlive the window, and how the panel is laid out. The
 * fixture builds each window with recording and scripted fakes rooted in a temporary folder, then
 * opens the panel from its Edit item before any test runs. Tests reach controls and menu items by
 * object name. Make writes into the folder's WavData/Kosc.wav, and tests compare only that file's
 * tail with the engine's own samples.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <algorithm>

#include "synth/ExtensionPanel.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/SoundAnalysis.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowChecks.h"

namespace ksynth {
namespace {

using testing::readAll;

// A tone that uses every part of the extension.
ToneSettings extendedTone() {
    ToneSettings tone;
    tone.BaseFreq = "660";
    // The aggregate fills ToneExtension's fields in declaration order; the first test expects 7 on
    // the semitone bar and 5000 in the low-pass box. Every value sits inside the range
    // parseToneSettings clamps to (Duty 30 in 1..99, JumpSemitones 7 in -24..24), so a round trip
    // through a file gives the same tone back. Because this extension differs from
    // ToneExtension{}, writeToneSettings writes all ten extension entries.
    tone.Extension = {WaveShape::Square, 30, 220, 120, 7, 300, 5000, 40, 800, 90};
    return tone;
}

class ExtensionPanelTest : public ::testing::Test {
protected:
    // Waiting until the panel is the active window lets the key clicks in later tests reach its
    // controls.
    ExtensionPanelTest() {
        window = newWindow();
        window->show();
        item("ExtensionPanel")->trigger();
        panel()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel()));
    }

    // The folder path ends in '/' because the window's sound file lands under it, in
    // WavData/Kosc.wav, which make() reads.
    std::unique_ptr<SynthesizerWindow> newWindow(std::filesystem::path settingsFile = {}) {
        HeaderTemplate header{};
        // The header template is the canonical one for 22050 Hz, which matches ToneSettings' start
        // rate.
        const auto bytes = testing::canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
        SynthesizerWindow::Services services{player, shell, dialogs, folder.path().string() + "/",
                                             header};
        services.runPendingMessages = [] {};
        services.endProgram = [] {};
        services.programEnding = [] { return false; };
        services.settingsFile = std::move(settingsFile);
        // The lock test passes a settings file so that a second window can read the locks the
        // first one kept; the seed is the one the Generate test copies.
        services.randomSeed = 11;
        return std::make_unique<SynthesizerWindow>(std::move(services));
    }

    ExtensionPanel* panel() { return window->findChild<ExtensionPanel*>("ExtensionPanel"); }
    template <class T>
    T* control(const char* name) {
        // A missing name adds a non-fatal failure that names it and still returns null, so the
        // report says which name was wrong.
        T* found = panel()->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name;
        return found;
    }
    QAction* item(const char* name) {
        QAction* found = window->findChild<QAction*>(name);
        if (!found) ADD_FAILURE() << "no item " << name;
        return found;
    }
    std::vector<std::uint8_t> make() {
        window->makeTone();
        // Every make overwrites the same file, so callers that compare two makes keep the first
        // result in memory.
        return readAll(folder / "WavData" / "Kosc.wav");
    }
    // The samples the engine makes for `settings`, as the end of the sound file Make writes.
    static std::vector<std::uint8_t> engineSamples(const ToneSettings& settings) {
        // These bytes depend only on the settings, through toneParameters and the engine.
        return synthesizeTone(toneParameters(settings));
    }
    static bool endsWith(const std::vector<std::uint8_t>& file,
                         const std::vector<std::uint8_t>& samples) {
        // Strictly longer, so the file must hold something before the samples; the check compares
        // only the last samples.size() bytes.
        return file.size() > samples.size() &&
               std::equal(samples.begin(), samples.end(), file.end() - std::ssize(samples));
    }
    // With no file at the path, toneTextForUpdate yields nothing, so saveToneFile writes exactly
    // toneFileText's bytes.
    std::filesystem::path saved(const ToneSettings& settings, const char* name) {
        const auto path = folder / name;
        EXPECT_TRUE(saveToneFile(path, settings));
        return path;
    }
    void open(const std::filesystem::path& path) {
        // The scripted dialog answers the Open dialog with this path.
        dialogs.filesToOpen = {QString::fromStdString(path.string())};
        item("OpenTone")->trigger();
    }
    // Types `typed` over the text of box `name` and commits it with Enter.
    void typeInto(const char* name, const QString& typed) {
        auto* box = control<QLineEdit>(name);
        box->setFocus();
        // Selecting everything first makes the typed text replace the box's content rather than
        // add to it.
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void clickArrow(const char* bar, QStyle::SubControl arrow) {
        auto* scrollBar = control<QScrollBar>(bar);
        // The option mirrors the bar's state so that the style reports where it draws this arrow;
        // one click on its centre moves the bar by one singleStep, for example Duty from 50 to 51.
        QStyleOptionSlider option;
        option.initFrom(scrollBar);
        option.orientation = scrollBar->orientation();
        option.minimum = scrollBar->minimum();
        option.maximum = scrollBar->maximum();
        option.sliderPosition = scrollBar->sliderPosition();
        option.sliderValue = scrollBar->value();
        option.singleStep = scrollBar->singleStep();
        option.pageStep = scrollBar->pageStep();
        const QRect part =
            scrollBar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, scrollBar);
        QTest::mouseClick(scrollBar, Qt::LeftButton, {}, part.center());
    }

    testing::TemporaryFolder folder;
    testing::RecordingSoundPlayer player;
    testing::RecordingShell shell;
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<SynthesizerWindow> window;
};

// Open, paste or drop a tone with the extension: the panel shows it, Make makes it, and Save
// tone… and Copy tone give its entries back.
TEST_F(ExtensionPanelTest, AToneWithTheExtensionComesInShowsInThePanelAndGoesOutWhole) {
    const ToneSettings tone = extendedTone();
    const auto path = saved(tone, "extended.kst");
    // This is the text both Save tone… and Copy tone must give back, byte for byte.
    const std::string text = toneFileText(tone);
    struct Case {
        const char* name;
        std::function<void()> bring;
    };
    const Case cases[] = {
        {"open", [&] { open(path); }},
        {"paste",
         [&] {
             QGuiApplication::clipboard()->setText(QString::fromStdString(text));
             item("PasteTone")->trigger();
         }},
        {"drop on the panel",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
             // The panel has to accept the drag-enter before the drop is sent; ASSERT_TRUE inside
             // the lambda only leaves the lambda.
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(panel(), &enter);
             ASSERT_TRUE(enter.isAccepted());
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
             QCoreApplication::sendEvent(panel(), &drop);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from the start values, so a case that brought in nothing would fail the
        // equality below.
        window->applyToneSettings(ToneSettings{});
        c.bring();
        EXPECT_EQ(window->readToneSettings(), tone) << c.name;
        EXPECT_EQ(control<QComboBox>("ShapeList")->currentIndex(), 1) << c.name;
        EXPECT_EQ(control<QLineEdit>("LowPassFreqBox")->text(), "5000") << c.name;
        EXPECT_EQ(control<QScrollBar>("JumpSemitonesBar")->value(), 7) << c.name;
        // The made file must end with the engine's samples for the tone, so the extension reaches
        // Make.
        EXPECT_TRUE(endsWith(make(), engineSamples(tone))) << c.name;

        const auto out = folder / "out.kst";
        // Removing the previous case's file makes this save write a fresh file from toneFileText
        // rather than update an existing tone file.
        std::filesystem::remove(out);
        dialogs.chosenFiles = {QString::fromStdString(out.string())};
        item("SaveTone")->trigger();
        const auto written = readAll(out);
        EXPECT_EQ(std::string(written.begin(), written.end()), text) << c.name;
        item("CopyTone")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text) << c.name;
    }
    // No case may raise a message box.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// A tone file written before the extension existed puts the panel back to neutral, and Make
// makes the designed engine's bytes, as a window that never showed the panel does.
TEST_F(ExtensionPanelTest, AToneFileWithoutTheExtensionLeavesThePanelNeutral) {
    ToneSettings designed;
    designed.BaseFreq = "440";
    designed.Attack = 10;
    // With the start extension, writeToneSettings writes no extension entries, which the next
    // assertion checks by finding no "Shape".
    const auto path = saved(designed, "designed.kst");
    const auto bytes = readAll(path);
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()).find("Shape"), std::string::npos);

    // Opening the extended tone first gives the panel non-neutral values, so the second open must
    // reset them; parseToneSettings starts from ToneSettings{}, so every entry the file lacks
    // keeps its start value.
    open(saved(extendedTone(), "extended.kst"));
    open(path);
    EXPECT_EQ(window->readToneSettings().Extension, ToneExtension{});
    // This is the shape list's caption for shape 0, sine.
    EXPECT_EQ(control<QComboBox>("ShapeList")->currentText(), "サイン波");
    EXPECT_EQ(control<QLineEdit>("DutyBox")->text(), "50");
    EXPECT_EQ(control<QLineEdit>("HighPassFreqBox")->text(), "0");
    const auto made = make();

    // This second window never opens the panel, yet it must make the same bytes. Both makes write
    // the same Kosc.wav, which is why made was read first.
    auto untouched = newWindow();
    dialogs.filesToOpen = {QString::fromStdString(path.string())};
    untouched->findChild<QAction*>("OpenTone")->trigger();
    untouched->makeTone();
    EXPECT_EQ(readAll(folder / "WavData" / "Kosc.wav"), made);
    EXPECT_TRUE(endsWith(made, engineSamples(designed)));
}

// Each change in the panel is one undo step of the synthesizer window, named after its control;
// a typed number counts once committed, as the value it gives.
TEST_F(ExtensionPanelTest, EachChangeInThePanelIsOneUndoStep) {
    QUndoStack& steps = window->undoStack();
    // One arrow click makes the first step, Duty 50 to 51.
    clickArrow("DutyBar", QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(item("Undo")->text(), "Undo Duty");
    EXPECT_EQ(control<QLineEdit>("DutyBox")->text(), "51");

    // The unit after the number is dropped, and 3000.5 becomes 3000, as rounding halves to even
    // would give.
    typeInto("LowPassFreqBox", "3000.5 Hz");
    EXPECT_EQ(item("Undo")->text(), "Undo Low-pass");
    EXPECT_EQ(control<QLineEdit>("LowPassFreqBox")->text(), "3000");
    EXPECT_EQ(control<QScrollBar>("LowPassFreqBar")->value(), 3000);
    typeInto("JumpSemitonesBox", "-99");  // clamped into the range
    EXPECT_EQ(control<QLineEdit>("JumpSemitonesBox")->text(), "-24");

    control<QComboBox>("ShapeList")->setFocus();
    QTest::keyClick(control<QComboBox>("ShapeList"), Qt::Key_Down);
    EXPECT_EQ(item("Undo")->text(), "Undo Shape");
    // The four steps are Duty, low-pass, semitones and shape.
    EXPECT_EQ(steps.count(), 4);
    EXPECT_EQ(window->readToneSettings().Extension.Shape, WaveShape::Square);

    // Ctrl+Z in the panel takes the steps back one by one.
    QTest::keyClick(control<QComboBox>("ShapeList"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->readToneSettings().Extension.Shape, WaveShape::Sine);
    item("Undo")->trigger();
    item("Undo")->trigger();
    EXPECT_EQ(control<QLineEdit>("LowPassFreqBox")->text(), "0");
    EXPECT_EQ(control<QScrollBar>("LowPassFreqBar")->value(), 0);
    item("Undo")->trigger();
    EXPECT_EQ(window->readToneSettings().Extension, ToneExtension{});
    item("Redo")->trigger();
    EXPECT_EQ(window->readToneSettings().Extension.Duty, 51);
}

// With "Play on change", each committed change in the panel plays the tone it makes.
TEST_F(ExtensionPanelTest, PlayOnChangePlaysEachCommittedChangeInThePanel) {
    // Every case below also counts the sounds the recording player streamed.
    item("PlayOnChange")->trigger();
    struct Case {
        const char* name;
        std::function<void()> change;
        std::size_t played;
    };
    const Case cases[] = {
        {"an arrow of a bar", [this] { clickArrow("SweepFreqBar", QStyle::SC_ScrollBarAddLine); },
         1},
        {"a text typed",
         [this] {
             control<QLineEdit>("HighPassFreqBox")->setFocus();
             // Typing without Enter plays nothing and makes no undo step, which is why the stack
             // ends with four steps: arrow, committed text, shape and Generate.
             QTest::keyClicks(control<QLineEdit>("HighPassFreqBox"), "5");
         },
         0},
        {"... and committed",
         [this] { QTest::keyClick(control<QLineEdit>("HighPassFreqBox"), Qt::Key_Return); }, 1},
        {"another shape", [this] { control<QComboBox>("ShapeList")->setCurrentIndex(4); }, 1},
        {"Generate", [this] { item("GenerateBlip")->trigger(); }, 1},
    };
    for (const Case& c : cases) {
        const std::size_t before = player.streamed.size();
        c.change();
        EXPECT_EQ(player.streamed.size() - before, c.played) << c.name;
    }
    EXPECT_EQ(window->undoStack().count(), 4);
}

// Lock in the panel's context menus: Mutate and Generate leave a locked control as it is, and
// the locks are kept in the settings file for the next window.
TEST_F(ExtensionPanelTest, LockedControlsOfThePanelAreLeftAloneAndKept) {
    const auto settingsFile = folder / "config" / "ksynth.ini";
    // This replaces the fixture's window with one that keeps its settings in this file.
    window = newWindow(settingsFile);
    window->show();
    item("ExtensionPanel")->trigger();
    window->applyToneSettings(extendedTone());

    // The menu of the shape list, opened from the keyboard, holds "Lock".
    QStringList items;
    // The zero-time timer is queued before the key press, so it runs while the context menu is up;
    // it records the menu's action names and closes the menu, and qWait(50) gives it time to run.
    QTimer::singleShot(0, panel(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) items << action->objectName();
            menu->close();
        }
    });
    control<QComboBox>("ShapeList")->setFocus();
    QTest::keyClick(control<QComboBox>("ShapeList"), Qt::Key_F10, Qt::ShiftModifier);
    QTest::qWait(50);
    EXPECT_EQ(items, QStringList{"LockShape"});

    item("LockLowPassFreq")->trigger();
    item("LockDuty")->trigger();
    // Thirty presses make it very likely that the unlocked sweep moves while the two locked values
    // stay put.
    for (int press = 0; press < 30; ++press) item("Mutate")->trigger();
    EXPECT_EQ(window->readToneSettings().Extension.LowPassFreq, 5000);
    EXPECT_EQ(window->readToneSettings().Extension.Duty, 30);
    EXPECT_NE(window->readToneSettings().Extension.SweepFreq, 220);  // unlocked, it moved
    window->findChild<QAction*>("GenerateExplosion")->trigger();
    EXPECT_EQ(window->readToneSettings().Extension.LowPassFreq, 5000);
    EXPECT_EQ(window->readToneSettings().Extension.Shape, WaveShape::Noise);
    EXPECT_TRUE(control<QWidget>("LockMarks")->isVisible());

    // newWindow runs before the assignment destroys the old window, so the locks must already be
    // in the file when they were set, not only when a window closes.
    window = newWindow(settingsFile);
    EXPECT_TRUE(window->toneLocks().isLocked(ExtensionControl::LowPassFreq));
    EXPECT_TRUE(window->toneLocks().isLocked(ExtensionControl::Duty));
    EXPECT_FALSE(window->toneLocks().isLocked(ExtensionControl::Shape));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

// Edit > Generate draws a sound of each kind from the window's source as one undo step, and the
// panel shows its extension; a laser falls in pitch.
TEST_F(ExtensionPanelTest, GenerateDrawsASoundOfTheKindAsOneUndoStep) {
    // This source starts from the window's seed, 11, and draws in the same order, so generateTone
    // yields the same tones the window shows.
    RandomSource same(11);  // the window's seed
    for (ToneKind kind : kToneKinds) {
        std::string name(toneKindName(kind));
        // The action names join "Generate" with the kind's name capitalized, as in GenerateLaser.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        const int before = window->undoStack().index();
        window->findChild<QAction*>(("Generate" + name).c_str())->trigger();
        EXPECT_EQ(window->undoStack().index(), before + 1) << name;
        EXPECT_EQ(item("Undo")->text().toStdString(),
                  "Undo Generate " + std::string(toneKindCaption(kind)));
        const ToneSettings expected = generateTone(kind, same);
        EXPECT_EQ(window->readToneSettings(), expected) << name;
        EXPECT_EQ(control<QComboBox>("ShapeList")->currentIndex(),
                  static_cast<int>(expected.Extension.Shape))
            << name;
    }
    window->findChild<QAction*>("GenerateLaser")->trigger();
    const ToneSettings laser = window->readToneSettings();
    const auto made = make();
    // The laser's samples are the made file's last bytes, as many as the engine makes for it.
    const std::vector<std::uint8_t> samples(made.end() - std::ssize(engineSamples(laser)),
                                            made.end());
    const double rate = laser.SampleRate;
    const double seconds = static_cast<double>(samples.size()) / rate;
    // The pitch is measured over the first tenth of the tone and over 85% to 95% of its length.
    const double start =
        testing::crossingFrequency(testing::stretch(samples, rate, 0, seconds * 0.1), rate);
    const double end = testing::crossingFrequency(
        testing::stretch(samples, rate, seconds * 0.85, seconds * 0.95), rate);
    // More than twice the end frequency means the pitch falls by more than an octave.
    EXPECT_GT(start, 2 * end);
}

// The panel opens beside the window from the Edit menu and its key, and closing it clears the
// item; in it Tab reaches every control in reading order.
TEST_F(ExtensionPanelTest, OpensFromTheEditMenuAndTabsThroughItsControls) {
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(item("ExtensionPanel")->isChecked());
    EXPECT_EQ(item("ExtensionPanel")->shortcut(), QKeySequence("Ctrl+T"));
    const std::vector<std::string> order = {"ShapeList",
                                            "DutyBox",
                                            "DutyBar",
                                            "SweepFreqBox",
                                            "SweepFreqBar",
                                            "JumpTimeBox",
                                            "JumpTimeBar",
                                            "JumpSemitonesBox",
                                            "JumpSemitonesBar",
                                            "RepeatTimeBox",
                                            "RepeatTimeBar",
                                            "LowPassFreqBox",
                                            "LowPassFreqBar",
                                            "LowPassResonanceBox",
                                            "LowPassResonanceBar",
                                            "LowPassSweepFreqBox",
                                            "LowPassSweepFreqBar",
                                            "HighPassFreqBox",
                                            "HighPassFreqBar"};
    // Tab must reach the shape list first and then each box before its bar, top to bottom.
    EXPECT_EQ(testing::tabSequence(*panel()), order);
    EXPECT_EQ(testing::scrollBarsThatIgnoreKeys(*panel()), std::vector<std::string>{});
    EXPECT_EQ(testing::clippedCaptions(*panel()), std::vector<std::string>{});
    EXPECT_EQ(testing::controlsOutsideTheirFrames(*panel()), std::vector<std::string>{});
    // Every input control needs an accessible name and a tooltip.
    for (QWidget* control : panel()->inputControls()) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
    }
    // The description's last line gives Duty's range, 1 to 99, the same bounds the tone file
    // clamps Duty to.
    EXPECT_EQ(control<QLineEdit>("DutyBox")->accessibleDescription().split("\n").last(),
              "1 から 99 まで。");

    // Ctrl+T in the panel closes it, as its title bar's button does.
    QTest::keyClick(control<QComboBox>("ShapeList"), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(item("ExtensionPanel")->isChecked());
    item("ExtensionPanel")->trigger();
    EXPECT_TRUE(panel()->isVisible());
    panel()->close();
    EXPECT_FALSE(item("ExtensionPanel")->isChecked());
}

TEST_F(ExtensionPanelTest, StaysLegibleAndUnclippedUnderADarkPaletteWithALockShown) {
    // The desktop turns dark while the panel is up, with a control locked.
    window->setPalette(testing::darkPalette());
    // Both palettes are set, the window's and the panel's, and LockMarks has to be visible so that
    // its marks are checked as well.
    panel()->setPalette(testing::darkPalette());
    item("LockDuty")->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(control<QWidget>("LockMarks")->isVisible());
    EXPECT_EQ(testing::illegibleOnDarkBackgrounds(*panel()), std::vector<std::string>{});
    EXPECT_EQ(testing::clippedCaptions(*panel()), std::vector<std::string>{});
    EXPECT_EQ(testing::controlsOutsideTheirFrames(*panel()), std::vector<std::string>{});
}

}  // namespace
}  // namespace ksynth
