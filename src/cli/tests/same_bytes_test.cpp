// The command line makes the bytes the windows make for the same settings: the tone file of
// Make, the pitch table the sequencer builds and the pattern its Make renders.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <functional>
#include <sstream>

#include "cli/CommandLine.h"
#include "sequencer/PitchTable.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/ProgramWindows.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::TemporaryFolder;

class SameBytesTest : public ::testing::Test {
protected:
    SameBytesTest() {
        // Each test starts with a `whead.dat` in the app folder, made by `canonicalHeader(22050,
        // 0)`; it is written in the constructor body, so after every member below has been built.
        testing::writeBytes(folder / "whead.dat", testing::canonicalHeader(22050, 0));
    }

    std::string appDir() const { return folder.path().string() + "/"; }
    fs::path toneFile() const { return folder / "WavData" / "Kosc.wav"; }

    // Returns the command's exit code. Standard output is thrown away, and `err` is cleared first,
    // so a failed assertion prints only the errors of the last call.
    int command(std::vector<std::string> arguments) {
        std::ostringstream out;
        err.str("");
        cli::Environment environment{appDir(), out, err, false};
        return cli::runCommandLine(arguments, environment);
    }

    // Finds a child of `window` by object name. A missing one is recorded as a non-fatal failure
    // naming the control, and null is returned.
    template <class T>
    T* control(QWidget* window, const QString& name) {
        T* found = window->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    void setText(const char* name, const char* text) {
        control<QLineEdit>(synthesizer.get(), name)->setText(text);
    }
    void click(QWidget* window, const char* name) {
        QTest::mouseClick(control<QPushButton>(window, name), Qt::LeftButton);
    }

    // Saves the synthesizer's settings through its Save tone… into `path`.
    void saveToneSettings(const fs::path& path) {
        // The scripted dialogs hand out `path` as the chosen file and answer yes to the one
        // confirmation that follows.
        dialogs.chosenFiles = {QString::fromStdString(path.string())};
        dialogs.answers = {true};
        synthesizer->saveToneSettingsFile();
    }

    // Declared before `windows` because members are built in declaration order, and `windows`
    // needs `folder` to exist to get `appDir()`. They are also destroyed in reverse order, so the
    // windows go before the folder.
    TemporaryFolder folder;
    testing::ProgramWindows windows{appDir()};
    testing::ScriptedDialogs& dialogs = windows.dialogs;
    std::unique_ptr<SynthesizerWindow>& synthesizer = windows.synthesizer;
    std::unique_ptr<SequencerWindow>& sequencer = windows.sequencer;
    std::ostringstream err;
};

TEST_F(SameBytesTest, ToneMakesTheBytesOfTheWindowsMakeForTheSameSettings) {
    struct Case {
        std::string name;
        std::function<void()> set;
    };
    std::vector<Case> cases;
    // Presets 0 to 6 also vary the radio group and the check box. For example, preset 5 checks
    // `Option1(1)` (5 % 4 is 1) and ticks `Cbp` (5 % 2 is 1).
    for (int preset = 0; preset < 7; ++preset) {
        cases.push_back({"preset " + std::to_string(preset), [this, preset] {
                             synthesizer->applyPreset(preset);
                             control<QRadioButton>(synthesizer.get(),
                                                   QString("Option1(%1)").arg(preset % 4))
                                 ->setChecked(true);
                             control<QCheckBox>(synthesizer.get(), "Cbp")->setChecked(preset % 2);
                         }});
    }
    // Texts with trailing letters, an exponent, an empty field and a leading space, so the command
    // must read them exactly as Make does.
    cases.push_back({"odd texts", [this] {
                         setText("Text1", "880abc");
                         setText("Text2", "1e3");
                         setText("Text3", "");
                         setText("Text5", " 70.5");
                     }});
    cases.push_back({"a number followed by words and a quiet volume", [this] {
                         setText("Text1", "  440.5Hz");
                         setText("Text2", ".5");
                         setText("Text5", "3");
                         control<QComboBox>(synthesizer.get(), "cvfp")->setCurrentIndex(5);
                     }});

    std::vector<std::string> batch{"tone"};
    std::vector<std::vector<std::uint8_t>> made;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Starts each case from default settings, so a case does not inherit controls set by the
        // one before it.
        synthesizer->applyToneSettings(ToneSettings{});
        cases[i].set();
        click(synthesizer.get(), "Command1");
        // Clicking Make is expected to write `WavData/Kosc.wav`; its bytes are the reference for
        // both the single and the batch run.
        made.push_back(readAll(toneFile()));
        const fs::path settings = folder / ("case" + std::to_string(i) + ".kst");
        saveToneSettings(settings);
        const fs::path output = folder / ("case" + std::to_string(i) + ".wav");
        ASSERT_EQ(command({"tone", settings.string(), "-o", output.string()}), 0) << err.str();
        EXPECT_EQ(readAll(output), made[i]) << cases[i].name;
        // Collects every saved settings file after the `tone` word, so one command later gets all
        // of them.
        batch.push_back(settings.string());
    }
    // One call for all of them makes the same files.
    batch.insert(batch.end(), {"-o", (folder / "batch/").string()});
    ASSERT_EQ(command(batch), 0) << err.str();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(readAll(folder / "batch" / ("case" + std::to_string(i) + ".wav")), made[i])
            << cases[i].name;
    }
    // Nothing in the run may have shown a message, not even one that did not change the bytes.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SameBytesTest, TableAndRenderMakeTheBytesOfTheSequencer) {
    synthesizer->applyPreset(6);
    control<QRadioButton>(synthesizer.get(), "Option1(1)")->setChecked(true);
    click(synthesizer.get(), "Command1");
    click(synthesizer.get(), "Command3");  // opens the sequencer, which builds the pitch table
    const fs::path settings = folder / "bell.kst";
    saveToneSettings(settings);

    // Every pitch file the command writes under `table` must equal the one the sequencer wrote
    // under `tonetmp`, from `kLowestPitch` through `kHighestPitch`.
    ASSERT_EQ(command({"table", toneFile().string(), "-o", (folder / "table").string()}), 0)
        << err.str();
    for (int pitch = kLowestPitch; pitch <= kHighestPitch; ++pitch) {
        EXPECT_EQ(readAll(pitchFilePath(folder / "table", pitch)),
                  readAll(pitchFilePath(folder / "tonetmp", pitch)))
            << pitch;
    }

    // The start pattern at the start tempo, then another pattern at another tempo.
    for (const char* tempo : {"", "120"}) {
        // The first pass, with an empty tempo, keeps the start pattern. The second sets tempo 120,
        // moves scroll bar 3 to -12 and ticks box 12.
        if (*tempo) {
            control<QLineEdit>(sequencer.get(), "Text2")->setText(tempo);
            control<QScrollBar>(sequencer.get(), "VScroll1(3)")->setValue(-12);
            control<QCheckBox>(sequencer.get(), "Check1(12)")->setChecked(true);
        }
        dialogs.answers = {true};
        // The confirmation answered yes above lets the render write `Mkfile/seq.wav`, which the
        // command must then match.
        sequencer->renderPatternToFile();
        const auto rendered = readAll(folder / "Mkfile" / "seq.wav");
        dialogs.chosenFiles = {QString::fromStdString((folder / "KSQ.SQF").string())};
        dialogs.answers = {true};
        // Saved so the command renders the same pattern and tempo the window just rendered.
        sequencer->saveSequenceFile();

        // The saved file keeps the tempo: the command takes it, or the same given with --tempo.
        for (const auto& source : std::vector<std::vector<std::string>>{
                 {"--tone", settings.string()}, {"--source", toneFile().string()}}) {
            for (bool given : {false, true}) {
                std::vector<std::string> arguments{"render",  (folder / "KSQ.SQF").string(),
                                                   source[0], source[1],
                                                   "-o",      (folder / "song.wav").string()};
                // In the first pass `tempo` is empty, so both values of `given` run the same
                // arguments; only the second pass adds `--tempo 120`.
                if (given && *tempo) arguments.insert(arguments.end(), {"--tempo", tempo});
                ASSERT_EQ(command(arguments), 0) << err.str();
                EXPECT_EQ(readAll(folder / "song.wav"), rendered)
                    << source[0] << " " << tempo << (given ? " given" : "");
            }
        }
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
}  // namespace ksynth
