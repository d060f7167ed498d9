/*
 * Tests openFiles, which takes a working directory and command-line arguments and opens what they
 * name in the synthesizer and sequencer windows. It also tests the two functions that build that
 * request from argv. The fixture keeps the program directory and the shipped files' directory
 * apart inside one temporary folder, and writes the named files into a second folder. A test can
 * therefore tell which directory a file was read from or written to. The fakes record played
 * sounds, opened documents and messages instead of showing them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "about/AboutWindow.h"
#include "app/FileArguments.h"
#include "sequencer/PitchTable.h"
#include "sequencer/SequenceFile.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "synth/ToneFile.h"
#include "testing/Fakes.h"
#include "testing/ProgramWindows.h"
#include "testing/TemporaryFolder.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::TemporaryFolder;

// The windows as the program starts them, with the program directory and the shipped files'
// folder apart, as in an installed program; files to name come from a folder of their own.
class FileArgumentsTest : public ::testing::Test {
protected:
    FileArgumentsTest() { synthesizer->show(); }

    // Both paths end in "/" because callers append file names straight onto them, as toneFile
    // does.
    std::string programDir() const { return (folder / "program").string() + "/"; }
    std::string shippedDir() const { return (folder / "share").string() + "/"; }
    // The pitch table's files share the "tonetmp" prefix in the program directory; the tests probe
    // pitches -12, 0 and 12.
    fs::path pitchFile(int pitch) const { return pitchFilePath(programDir() + "tonetmp", pitch); }
    fs::path toneFile() const { return programDir() + "WavData/Kosc.wav"; }

    // Command1 is Make: clicking it writes the tone to toneFile(), and it also builds the table
    // when the sequencer is open.
    void makeTone() {
        QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    }
    // The request of a start in the files' folder.
    FileRequest request(QList<QByteArray> arguments) const {
        // QFile::encodeName turns the folder path into local 8-bit bytes, the form a real working
        // directory has.
        return FileRequest{QFile::encodeName(QString::fromStdString(files.path().string())),
                           std::move(arguments)};
    }
    QString sourceBox() const {
        return sequencer->findChild<QPlainTextEdit*>("Text1")->toPlainText();
    }
    // The sequencer window lies against the synthesizer window's right edge, tops level.
    void expectBesideTheSynthesizer() const {
        const QRect outer = synthesizer->frameGeometry();
        // frameGeometry includes the window frame, so x plus width is the first pixel right of the
        // synthesizer's frame.
        EXPECT_EQ(sequencer->pos(), QPoint(outer.x() + outer.width(), outer.y()));
    }
    // A pattern unlike the initial one, saved in the files' folder.
    Pattern savedPattern(const std::string& name) const {
        Pattern pattern;
        for (int i = 0; i < kStepCount; ++i) {
            // Step i gets pitch i - 7, so step 0 is -7 and step 7 is 0, with length "4" and
            // enabled 1.
            pattern[i] = Step{static_cast<std::int16_t>(i - 7), "4", 1};
        }
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(saveSequence(files / name, pattern));
        return pattern;
    }

    void expectPattern(const Pattern& expected) const {
        for (int i = 0; i < kStepCount; ++i) {
            // Each step's pitch, length and enabled are compared, and the index is streamed so a
            // failure names the step.
            const Step step = sequencer->step(i);
            EXPECT_EQ(step.pitch, expected[i].pitch) << i;
            EXPECT_EQ(step.length, expected[i].length) << i;
            EXPECT_EQ(step.enabled, expected[i].enabled) << i;
        }
    }

    TemporaryFolder folder;
    TemporaryFolder files;
    // folder and files are declared first, so both exist before windows is built from programDir()
    // and shippedDir().
    testing::ProgramWindows windows{programDir(), shippedDir()};
    testing::RecordingSoundPlayer& player = windows.player;
    testing::RecordingShell& shell = windows.shell;
    testing::ScriptedDialogs& dialogs = windows.dialogs;
    std::unique_ptr<SynthesizerWindow>& synthesizer = windows.synthesizer;
    std::unique_ptr<SequencerWindow>& sequencer = windows.sequencer;
};

TEST_F(FileArgumentsTest, NoFileOpensNothing) {
    // An empty list and a single empty argument both count as no file.
    for (const auto& arguments : {QList<QByteArray>{}, QList<QByteArray>{""}}) {
        openFiles(*synthesizer, *sequencer, request(arguments));
        EXPECT_FALSE(sequencer->isVisible());
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
}

TEST_F(FileArgumentsTest, ASequenceFileOpensTheSequencerWithItsPatternOverTheTone) {
    makeTone();
    const Pattern pattern = savedPattern("song.SQF");
    ASSERT_TRUE(saveToneFile(files / "other.kst", ToneSettings{}));
    // The leading empty argument is passed over; the tone file after the sequence file brings no
    // message and leaves the made tone as the source.
    openFiles(*synthesizer, *sequencer, request({"", "song.SQF", "other.kst"}));
    ASSERT_TRUE(sequencer->isVisible());
    expectBesideTheSynthesizer();
    expectPattern(pattern);
    EXPECT_EQ(sequencer->lastSequenceFile().path, files / "song.SQF");
    // As the Sequencer button does, the window builds its table from the tone.
    EXPECT_EQ(sourceBox(), "Kosc.wav");
    EXPECT_EQ(sequencer->sourcePath(), toneFile().string());
    // A file for pitch 12 shows that the table was built from the tone.
    EXPECT_TRUE(fs::exists(pitchFile(12)));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileArgumentsTest, ASequenceFileBeforeAnyToneOpensTheWindowWithoutATable) {
    const Pattern pattern = savedPattern("song.SQF");
    const QByteArray absolute =
        QFile::encodeName(QString::fromStdString((files / "song.SQF").string()));
    // The name is absolute, so the working directory "/nowhere", which does not exist, plays no
    // part.
    openFiles(*synthesizer, *sequencer, FileRequest{"/nowhere", {absolute}});
    ASSERT_TRUE(sequencer->isVisible());
    expectPattern(pattern);
    EXPECT_TRUE(sourceBox().isEmpty());
    // No tone has been made yet, so no file with the "tonetmp" prefix is written.
    EXPECT_FALSE(fs::exists(programDir() + "tonetmp"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The first make then builds the table, as it does whenever the window is open.
    makeTone();
    EXPECT_EQ(sourceBox(), "Kosc.wav");
    EXPECT_TRUE(fs::exists(pitchFile(-12)));
}

TEST_F(FileArgumentsTest, ASoundBecomesTheSourceOfThePitchTableInsteadOfTheTone) {
    makeTone();
    const std::vector<std::uint8_t> samples = testing::ramp(40);
    testing::writeBytes(files / "drum.wav", testing::wavFile(11025, samples));
    openFiles(*synthesizer, *sequencer, request({"drum.wav"}));
    ASSERT_TRUE(sequencer->isVisible());
    expectBesideTheSynthesizer();
    EXPECT_EQ(sourceBox(), "drum.wav");
    EXPECT_EQ(sequencer->sourcePath(), (files / "drum.wav").string());
    const std::vector<std::uint8_t> table = readAll(pitchFile(0));
    // After the first 44 bytes, the size of a plain WAV header, the table file for pitch 0 holds
    // the 40 ramp samples unchanged.
    EXPECT_EQ(std::vector<std::uint8_t>(table.begin() + 44, table.end()), samples);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileArgumentsTest, AnythingElseGetsTheDropsMessageAndGivesNoSource) {
    testing::writeBytes(files / "notes.txt", std::vector<std::uint8_t>(30, 'x'));
    // An unknown kind of file and a file that does not exist both give exactly one message, and
    // the window still opens, with no source and no table.
    for (const QByteArray& name : {QByteArray("notes.txt"), QByteArray("missing.wav")}) {
        dialogs.messages.clear();
        openFiles(*synthesizer, *sequencer, request({name}));
        EXPECT_TRUE(sequencer->isVisible());
        EXPECT_TRUE(sourceBox().isEmpty()) << name.constData();
        EXPECT_EQ(dialogs.messages.size(), 1) << name.constData();
        EXPECT_FALSE(fs::exists(pitchFile(0)));
    }
}

TEST_F(FileArgumentsTest, NamesThatAreNotUtf8AreOpenedByTheirBytes) {
    // Latin-1 names, as an older system or a copied disk may hold them, with characters that a
    // URL reserves; the working directory too is taken by its bytes.
    const std::string folder = "\xc9t\xe9";
    const std::string name = "chanson \xe0 deux #1 100%.SQF";
    fs::create_directory(files / folder);
    const Pattern pattern = savedPattern(folder + "/" + name);
    // The directory and name go in as raw bytes through native(), not through QString, so bytes
    // that are not UTF-8 reach openFiles as they are.
    openFiles(*synthesizer, *sequencer,
              FileRequest{QByteArray::fromStdString((files / folder).native()),
                          {QByteArray::fromStdString(name)}});
    ASSERT_TRUE(sequencer->isVisible());
    expectPattern(pattern);
    EXPECT_EQ(sequencer->lastSequenceFile().path, files / folder / name);
}

TEST_F(FileArgumentsTest, AToneFileLoadsIntoTheSynthesizerAndLeavesTheSequencerClosed) {
    ToneSettings settings;
    settings.BaseFreq = "440";
    settings.Attack = 300;
    ASSERT_TRUE(saveToneFile(files / "BELL.KST", settings));
    // drum.wav does not exist here, yet no message appears and the sequencer stays closed, so
    // nothing after the tone file is opened.
    openFiles(*synthesizer, *sequencer, request({"BELL.KST", "drum.wav"}));
    EXPECT_EQ(synthesizer->readToneSettings(), settings);
    EXPECT_FALSE(sequencer->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(FileArgumentsTest, ShippedFilesComeFromTheirFolderAndMadeFilesGoToTheProgramDirectory) {
    makeTone();
    EXPECT_TRUE(fs::exists(toneFile()));
    // Making a tone writes nothing into the shipped folder, which does not exist. The checks below
    // only compare recorded paths, so no file there is needed.
    EXPECT_FALSE(fs::exists(shippedDir()));

    synthesizer->findChild<QAction*>("Help")->trigger();
    ASSERT_EQ(shell.opened.size(), 1);
    EXPECT_EQ(shell.opened[0].toStdString(), shippedDir() + "KSHelp.htm");

    synthesizer->openSequencer();
    player.played.clear();
    sequencer->playBackwards();
    ASSERT_FALSE(player.played.empty());
    // The backward play's last recorded sound is null.dat from the shipped folder.
    EXPECT_EQ(player.played.back(), shippedDir() + "null.dat");

    const auto* logo = windows.about->findChild<QMovie*>();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->fileName().toStdString(), shippedDir() + "logo.dat");
}

TEST(FileRequest, TakesTheWorkingDirectoryAndEveryArgumentAfterTheProgramsName) {
    char program[] = "ksynth";
    char first[] = "a b.SQF";
    char second[] = "";
    char* argv[] = {program, first, second, nullptr};
    // argc 3 counts the program name and both arguments; the empty argument is kept in the
    // request, and openFiles treats it as no file.
    const FileRequest request = fileRequestOf(3, argv);
    EXPECT_EQ(request.workingDirectory, QByteArray::fromStdString(fs::current_path().native()));
    EXPECT_EQ(request.arguments, (QList<QByteArray>{"a b.SQF", ""}));
}

TEST_F(FileArgumentsTest, APatternSavedInLowerCaseOpensAndARefusedFileLeavesTheTone) {
    makeTone();
    const Pattern pattern = savedPattern("mysong.sqf");
    // The lower-case extension is recognised as a sequence file.
    openFiles(*synthesizer, *sequencer, request({"mysong.sqf"}));
    ASSERT_TRUE(sequencer->isVisible());
    expectPattern(pattern);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();

    // A file the window refuses gives it no source: it opens on the tone, as the button does.
    sequencer->close();
    testing::writeBytes(files / "notes.txt", std::vector<std::uint8_t>(30, 'x'));
    openFiles(*synthesizer, *sequencer, request({"notes.txt"}));
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(sourceBox(), "Kosc.wav");
    EXPECT_EQ(sequencer->sourcePath(), toneFile().string());
    EXPECT_TRUE(fs::exists(pitchFile(12)));
}

TEST(FileRequest, ASecondStartLeavesOutQtsOwnOptionsAsTheApplicationWould) {
    const struct {
        std::vector<std::string> arguments;
        QList<QByteArray> files;
    } cases[] = {
        {{"-style", "fusion", "a.kst"}, {"a.kst"}},
        {{"--style", "fusion", "a.kst"}, {"a.kst"}},
        {{"-style=fusion", "-stylesheet=x.qss", "a.kst"}, {"a.kst"}},
        {{"-platform", "xcb", "-display", ":1", "-geometry", "10x10", "a.kst"}, {"a.kst"}},
        {{"-reverse", "-widgetcount", "-nograb", "a.kst", "-qwindowtitle", "t"}, {"a.kst"}},
        {{"-qmljsdebugger=port:1", "a.kst", "b.wav"}, {"a.kst", "b.wav"}},
        // Not Qt's: they stay, as the application leaves them.
        {{"-", "--", "-x", "---style", "-stylex", "a.kst"},
         {"-", "--", "-x", "---style", "-stylex", "a.kst"}},
        {{"style", "fusion"}, {"style", "fusion"}},
        {{"a.kst", "-style"}, {"a.kst"}},
    };
    for (const auto& c : cases) {
        // Each case's words follow a program name; the expected files are what remains once Qt's
        // options and their values are removed.
        std::vector<std::string> words{"ksynth-windows"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        // word.data() gives writable char pointers into words, which outlives argv for the whole
        // iteration.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        // argc excludes the terminating nullptr, as a real argv count does.
        const FileRequest request = secondStartRequestOf(int(words.size()), argv.data());
        EXPECT_EQ(request.arguments, c.files) << words[1];
        EXPECT_EQ(request.workingDirectory, QByteArray::fromStdString(fs::current_path().native()));
    }
}

}  // namespace
}  // namespace ksynth
