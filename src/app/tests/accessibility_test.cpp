/*
 * Checks, through Qt's accessibility interfaces, what a screen reader gets from every window of
 * the program. It checks that each control has a name in English and in Japanese, what scroll bars
 * report as value and range, the roles of the sequencer and its grid lines, and that names and
 * descriptions follow a switch of the language. For each test, the fixture builds the windows
 * through ProgramWindows in a temporary folder and shows them before anything is read.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "about/AboutWindow.h"
#include "platform/LanguageSwitch.h"
#include "sequencer/SequencerWindow.h"
#include "synth/SynthesizerWindow.h"
#include "testing/Fakes.h"
#include "testing/ProgramWindows.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowChecks.h"
#include "testing/WindowsLanguageForTest.h"

namespace ksynth {
namespace {

using text::Language;

// The windows as the program opens them, the extension panel included, shown, each with what a
// screen reader asks of it: the names, descriptions and values of its controls.
class AccessibilityTest : public ::testing::Test {
protected:
    // The order of steps matters: the tone must exist before the sequencer opens, and the
    // extension panel is looked up only after its action has been triggered.
    AccessibilityTest() {
        synthesizer->show();
        // Make writes the tone the sequencer opens with.
        QTest::mouseClick(synthesizer->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        synthesizer->openSequencer();
        about->show();
        synthesizer->findChild<QAction*>("ExtensionPanel")->trigger();
        extensionPanel = synthesizer->findChild<QWidget*>("ExtensionPanel");
        // View > Sound view after a Make: the tone made, once it is read.
        synthesizer->findChild<QAction*>("SoundView")->trigger();
        // qWaitFor keeps processing events while it polls, for at most 10000 ms, so the read can
        // finish. On a timeout only this expectation fails, and the sound view's description in
        // the language test would then differ.
        EXPECT_TRUE(QTest::qWaitFor([&] { return soundView->view().sound() != nullptr; }, 10000));
    }

    std::string appDir() const { return folder.path().string() + "/"; }

    // What a screen reader reads for `window`'s control `name`: its name, then its description.
    static std::string readOut(QWidget& window, const char* name) {
        // A missing child gives findChild a nullptr, so the returned string names the control. A
        // failed comparison then shows which control it was.
        QAccessibleInterface* control =
            QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(name));
        if (!control) return "no control " + std::string(name);
        // An empty description still leaves the separator, as in "Attack time in milliseconds | ".
        return (control->text(QAccessible::Name) + " | " + control->text(QAccessible::Description))
            .toStdString();
    }
    // The value a screen reader reads for `bar` and the range it reads with it.
    static std::string valueAndRange(QScrollBar* bar) {
        QAccessibleValueInterface* value =
            QAccessible::queryAccessibleInterface(bar)->valueInterface();
        if (!value) return "no value";
        // For vasd(0), the current value 50, minimum 1, maximum 1000 and step 1 give "50 of 1 to
        // 1000, step 1".
        return QString("%1 of %2 to %3, step %4")
            .arg(value->currentValue().toInt())
            .arg(value->minimumValue().toInt())
            .arg(value->maximumValue().toInt())
            .arg(value->minimumStepSize().toInt())
            .toStdString();
    }
    // extensionPanel is nullptr if its lookup failed, and the first test asserts against that
    // before using the pointer.
    std::vector<QWidget*> windows() {
        return {synthesizer.get(), sequencer.get(), about.get(), extensionPanel, soundView.get()};
    }

    testing::TemporaryFolder folder;
    // folder is declared first, so it is built before program, which calls appDir(), and it is
    // destroyed after program.
    testing::ProgramWindows program{appDir()};
    // These references into program's pointers let the tests write synthesizer-> directly; they
    // are valid as long as program is.
    std::unique_ptr<SynthesizerWindow>& synthesizer = program.synthesizer;
    std::unique_ptr<SequencerWindow>& sequencer = program.sequencer;
    std::unique_ptr<AboutWindow>& about = program.about;
    std::unique_ptr<view::SoundViewWindow>& soundView = program.soundView;
    QWidget* extensionPanel = nullptr;  // the synthesizer window's
};

TEST_F(AccessibilityTest, EveryControlOfEveryWindowHasANameInEitherLanguage) {
    for (Language language : {Language::English, Language::Japanese}) {
        // Each language holds for one pass of the loop; processEvents lets the windows apply the
        // switch before their controls are checked.
        const testing::WindowsLanguageForTest speaking(language);
        QCoreApplication::processEvents();
        for (QWidget* window : windows()) {
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->isVisible()) << window->objectName().toStdString();
            // The window's object name and the language are streamed with the result, so a failure
            // says where it happened.
            EXPECT_EQ(testing::controlsWithoutAccessibleNames(*window), std::vector<std::string>{})
                << window->objectName().toStdString() << " in "
                << (language == Language::English ? "English" : "Japanese");
        }
    }
}

TEST_F(AccessibilityTest, ScrollBarsTellTheirValueAndRangeAndAPitchBarItsPitch) {
    EXPECT_EQ(valueAndRange(synthesizer->findChild<QScrollBar*>("vasd(0)")),
              "50 of 1 to 1000, step 1");
    EXPECT_EQ(valueAndRange(synthesizer->findChild<QScrollBar*>("HScroll1")),
              "70 of 1 to 100, step 1");
    // Step 6 starts 5 semitones down, which its label shows as -5; the top is an octave up.
    auto* pitchBar = sequencer->findChild<QScrollBar*>("VScroll1(5)");
    ASSERT_EQ(sequencer->findChild<QLabel*>("dosuu(5)")->text(), "-5");
    // The reported value is the pitch itself, -12 to 12, not a position counted from the bar's
    // minimum.
    EXPECT_EQ(valueAndRange(pitchBar), "-5 of -12 to 12, step 1");
    QAccessibleInterface* pitch = QAccessible::queryAccessibleInterface(pitchBar);
    EXPECT_EQ(pitch->role(), QAccessible::ScrollBar);
    EXPECT_EQ(pitch->text(QAccessible::Value), "-5");
    // A screen reader's new value goes in as the pitch it names.
    pitch->valueInterface()->setCurrentValue(7);
    // The label follows a value set through the interface, which shows that the change reached the
    // window and not only the bar.
    EXPECT_EQ(sequencer->findChild<QLabel*>("dosuu(5)")->text(), "7");
    EXPECT_EQ(pitch->valueInterface()->currentValue().toInt(), 7);
}

TEST_F(AccessibilityTest, TheSequencerIsAWindowAndItsGridLinesAreSeparators) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sequencer.get())->role(), QAccessible::Window);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(sequencer->findChild<QWidget*>("Line1(0)"))->role(),
        QAccessible::Separator);
    // Qt's own widgets keep Qt's roles.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(sequencer->findChild<QWidget*>("client"))->role(),
        QAccessible::Client);
}

TEST_F(AccessibilityTest, NamesAndDescriptionsFollowASwitchOfTheLanguage) {
    const testing::WindowsLanguageForTest speaking(Language::Japanese);
    QCoreApplication::processEvents();
    // The same eight controls are read in Japanese here and in English below, so the entries of
    // the two lists pair up one to one.
    const std::vector<std::string> japanese = {
        readOut(*synthesizer, "vasd(0)"), readOut(*synthesizer, "Text1"),
        readOut(*synthesizer, "Cbp"),     readOut(*synthesizer, "cvfp"),
        readOut(*sequencer, "lenth(0)"),  readOut(*sequencer, "VScroll1(14)"),
        readOut(*about, "cmdSysInfo"),    readOut(*soundView, "SoundView")};
    // The waveform description reports the tone made in the constructor: 0.850 s, peak 48.4 %,
    // 22050 Hz, 8-bit.
    EXPECT_EQ(japanese, (std::vector<std::string>{
                            "立ち上がり時間（ミリ秒） | ", "源発振周波数（ヘルツ） | 源発振周波数",
                            "高調波 | 基本波形を正弦波の 5 乗にし、奇数次の高調波を多く含ませる",
                            // On Linux a list's name is its chosen entry.
                            "0/8 | 周波数変調：開始位相（8 分の 1 周期単位）",
                            "ステップ 1 の長さ | 8 で 1 拍、16 で 2 拍",
                            "ステップ 15 の音の高さ（半音） | "
                            "-12（1 オクターブ下）から 12（1 オクターブ上）まで",
                            "ｼｽﾃﾑ情報(S)... | システム情報プログラムを起動",
                            "音の波形 | 長さ 0.850 秒、ピーク レベル 48.4 %、22050 Hz、8 ビット"}));

    // The switch is made directly while the WindowsLanguageForTest object from the start of the
    // test is still in scope.
    switchWindowsLanguage(Language::English);
    QCoreApplication::processEvents();
    const std::vector<std::string> english = {
        readOut(*synthesizer, "vasd(0)"), readOut(*synthesizer, "Text1"),
        readOut(*synthesizer, "Cbp"),     readOut(*synthesizer, "cvfp"),
        readOut(*sequencer, "lenth(0)"),  readOut(*sequencer, "VScroll1(14)"),
        readOut(*about, "cmdSysInfo"),    readOut(*soundView, "SoundView")};
    EXPECT_EQ(english,
              (std::vector<std::string>{
                  "Attack time in milliseconds | ",
                  "Base oscillator frequency in hertz | Base oscillator frequency",
                  "Harmonics | Make the base waveform the fifth power of a sine, rich in odd "
                  "harmonics",
                  "0/8 | Frequency modulation: start phase in eighths of a cycle",
                  "Length of step 1 | 8 is one beat, 16 two beats",
                  "Pitch of step 15 in semitones | From -12, an octave down, to 12, an octave up",
                  "System Info... | Start the system information program",
                  "Waveform of the sound | 0.850 s long, peak level 48.4 %, 22050 Hz, 8-bit"}));
}

}  // namespace
}  // namespace ksynth
