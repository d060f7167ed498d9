#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "platform/Controls.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowChecks.h"

namespace ksynth {
namespace {

using testing::canonicalHeader;
using testing::readAll;
using testing::TemporaryFolder;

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
    SynthesizerWindowTest() {
        HeaderTemplate header{};
        auto bytes = canonicalHeader(22050, 0);
        std::copy(bytes.begin(), bytes.end(), header.begin());
        window = std::make_unique<SynthesizerWindow>(SynthesizerWindow::Services{
            player, shell, dialogs, folder.path().string() + "/", header,
            [this] {
                ++messagePasses;
                if (duringPass) duringPass();
            },
            [this] { ++programEnds; }, [this] { return programEnds > 0; }});
        window->setSequencerLink(&sequencer);
    }

    template <class T>
    T* control(const char* name) {
        T* found = window->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name;
        return found;
    }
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
    std::unique_ptr<SynthesizerWindow> window;
};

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
    EXPECT_EQ(place("Picture1(1)").x(), 20);
    EXPECT_EQ(place("Picture1(1)").width(), 22);
    EXPECT_EQ(place("Picture1(2)").x(), 42);
    EXPECT_EQ(place("Picture1(2)").width(), 38);
    EXPECT_EQ(control<LineControl>("Line1")->x2(), 12 * 15 - 15);
    EXPECT_EQ(control<LineControl>("Line3")->x2(), 22 * 15 - 15);
    EXPECT_EQ(control<LineControl>("Line2")->x2(), 38 * 15 - 15);
    EXPECT_EQ(place("hold").x(), 20);
    EXPECT_EQ(place("Label8(2)").x(), 42);

    control<QScrollBar>("vasd(0)")->setValue(1000);
    control<QScrollBar>("vasd(1)")->setValue(4000);
    control<QScrollBar>("vasd(2)")->setValue(2000);
    EXPECT_EQ(text("stime"), "7");
    EXPECT_EQ(text("Label9(1)"), "4000");
    EXPECT_EQ(place("Picture1(1)").width(), 95);  // 1429.2 twips
    EXPECT_EQ(place("Picture1(2)").x(), place("Picture1(1)").x() + 95);
    for (const char* name : {"vasd(0)", "vasd(1)", "vasd(2)"}) {
        control<QScrollBar>(name)->setValue(1);
    }
    EXPECT_EQ(text("stime"), "0.003");
}

TEST_F(SynthesizerWindowTest, DepthDisplaysFollowTheirScrollBars) {
    control<QScrollBar>("Vfoval")->setValue(77);
    control<QScrollBar>("Vcoval")->setValue(0);
    EXPECT_EQ(text("dipsf"), "77");
    EXPECT_EQ(text("dipsc"), "0");
}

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
    window->applyPreset(7);
    window->applyPreset(-1);
    EXPECT_EQ(text("Text2"), "1320");
}

TEST_F(SynthesizerWindowTest, LoadButtonAppliesTheSelectedPresetOnly) {
    click("Command4");  // nothing selected: nothing changes
    EXPECT_EQ(text("Text1"), "880");
    control<QComboBox>("Combo1")->setCurrentIndex(5);
    click("Command4");
    EXPECT_EQ(text("Text1"), "12345");
    EXPECT_EQ(control<QComboBox>("cvfp")->currentText(), "3/8");
}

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
    EXPECT_NE(control<QLabel>("Label5")->styleSheet().indexOf("255, 0, 255"), -1);
    bool elapsedIsNumber = false;
    text("Label10").toInt(&elapsedIsNumber);
    EXPECT_TRUE(elapsedIsNumber);
    EXPECT_EQ(sequencer.afterMakes, 0);  // the sequencer is not visible
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(SynthesizerWindowTest, MakeRunsTheSequencersStepWhileTheBusySignShows) {
    sequencer.visible = true;
    click("Command1");
    EXPECT_EQ(sequencer.afterMakes, 1);
    EXPECT_TRUE(sequencer.busyWasVisible);
}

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

TEST_F(SynthesizerWindowTest, SequencerButtonOpensTheSequencerWithButtonsEnabledAfter) {
    click("Command1");
    click("Command3");
    EXPECT_EQ(sequencer.opens, 1);
    EXPECT_TRUE(control<QPushButton>("Command1")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("Command3")->isEnabled());
}

TEST_F(SynthesizerWindowTest, SaveCopiesTheToneUnlessTheTargetIsTheToneItself) {
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "early.wav").string()));
    window->saveTone();
    EXPECT_EQ(dialogs.messages.size(), 1);  // no tone yet
    EXPECT_FALSE(std::filesystem::exists(folder / "early.wav"));

    click("Command1");
    auto tone = readAll(toneFile());
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "copy.wav").string()));
    window->saveTone();
    EXPECT_EQ(readAll(folder / "copy.wav"), tone);
    EXPECT_EQ(dialogs.proposedNames.last(), "Kosc.wav");
    EXPECT_TRUE(dialogs.overwriteConfirmed.back());

    // The tone file itself, named another way: nothing is copied, nothing is lost.
    dialogs.chosenFiles.push_back(
        QString::fromStdString((folder / "WavData" / ".." / "WavData" / "Kosc.wav").string()));
    window->saveTone();
    EXPECT_EQ(readAll(toneFile()), tone);

    window->saveTone();  // cancelled
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "no" / "x.wav").string()));
    window->saveTone();
    EXPECT_EQ(dialogs.messages.size(), 2);  // the failed copy is reported
    EXPECT_EQ(readAll(toneFile()), tone);
}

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
    for (QAction* item : window->findChild<QMenu*>("fl")->actions()) {
        fileItems << item->objectName() + " " + item->text();
    }
    EXPECT_EQ(fileItems,
              (QStringList{"Save Save", "SaveTone Save tone…", "OpenTone Open tone…", "Ed End"}));
}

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
        window->applyToneSettings(ToneSettings{});
        c.set();
        const ToneSettings before = window->readToneSettings();
        click("Command1");
        const auto made = readAll(toneFile());
        dialogs.chosenFiles = {QString::fromStdString(path.string())};
        dialogs.answers = {true};
        window->saveToneSettingsFile();

        window->applyToneSettings(changedSettings());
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
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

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
    tone.setData(
        "text/uri-list",
        "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/") + "\r\n");
    EXPECT_TRUE(dropOn(control<QWidget>("client"), tone));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->readToneSettings(), changedSettings());
}

}  // namespace
}  // namespace ksynth
