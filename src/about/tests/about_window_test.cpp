/*
 * Tests the About window through fake services. The fixture builds a temporary folder holding the
 * logo clip and an empty media folder, then constructs the window with closures that record
 * sleeps, message passes, registry lookups and program starts into its own fields. Tests drive the
 * window by showing it or by sending WindowActivate events directly, then compare those records
 * with expected sequences. The window reads its clip and texts at load, so tests that spoil the
 * clip or change the language rebuild it with makeWindow after changing fixture state. onMessages
 * runs test code inside a message pass, which models a re-entrant activation or the program
 * ending.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "about/AboutWindow.h"
#include "platform/Controls.h"
#include "platform/LanguageSwitch.h"
#include "platform/Registry.h"
#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"
#include "testing/TestLanguage.h"
#include "testing/WindowChecks.h"
#include "testing/WindowsLanguageForTest.h"

namespace ksynth {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The two registry places startSystemInformation reads; they build the "key|value" strings that
// the fake reader records and looks up.
const std::string kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// A 1 x 1 clip of two 20 ms frames that plays once: it keeps running only when restarted.
std::vector<std::uint8_t> twoFrameClip() {
    const std::uint8_t screen[] = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                   0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    std::vector<std::uint8_t> gif(std::begin(screen), std::end(screen));
    gif.reserve(64);
    for (std::uint8_t pixelCode : {0x44, 0x4C}) {                    // colour 0, then colour 1
        const std::uint8_t frame[] = {0x21, 0xF9, 4, 0, 2, 0, 0, 0,  // 20 ms
                                      0x2C, 0,    0, 0, 0, 1, 0, 1, 0, 0, 2, 2, pixelCode, 1, 0};
        gif.insert(gif.end(), std::begin(frame), std::end(frame));
    }
    gif.push_back(0x3B);
    return gif;
}

class AboutWindowTest : public ::testing::Test {
protected:
    // The media folder holds no start-up sound, so each activation falls back to tada.wav until a
    // test writes one. The clip is written before the window is built because the window sets its
    // file name at load.
    AboutWindowTest() {
        fs::create_directories(folder / "windows" / "media");
        testing::writeBytes(folder / "logo.dat", twoFrameClip());
        window = makeWindow();
    }

    std::unique_ptr<AboutWindow> makeWindow() {
        // Clearing sleeps makes each window's record start with its own 200 ms load sleep;
        // messagePasses is not cleared here, so tests that rebuild reset it themselves.
        sleeps.clear();
        // Services is filled in member order, and shippedDir keeps its default of appDir, which is
        // why the clip is expected as logo.dat in the temporary folder.
        return std::make_unique<AboutWindow>(AboutWindow::Services{
            player, dialogs, folder.path().string() + "/",
            [this](std::int64_t milliseconds) { sleeps.push_back(milliseconds); },
            [this] {
                ++messagePasses;
                if (onMessages) onMessages();
            },
            [this] { return (folder / "windows").string(); },
            [this](std::uint32_t root, std::string_view key, std::string_view value,
                   std::string& text) {
                // Every lookup is recorded, found or not, so tests can check the order of the
                // places tried and that the second is skipped once the first answers.
                lookups.push_back(std::string(key) + "|" + std::string(value));
                const auto found = machineKeys.find(std::string(key) + "|" + std::string(value));
                // Only the local machine root answers; a miss clears the text and returns false.
                if (root != registry::HKEY_LOCAL_MACHINE || found == machineKeys.end()) {
                    text.clear();
                    return false;
                }
                text = found->second;
                return true;
            },
            [this](const QString& program) {
                // Each requested start is recorded before its result is returned, so a start that
                // fails still shows in started.
                started.append(program);
                return startSucceeds;
            },
            [this] { return ending; }});
    }

    template <class T>
    T* control(const char* name) {
        // Controls are found by object name; a missing one is reported as a test failure and comes
        // back null.
        T* found = window->findChild<T*>(name);
        if (!found) ADD_FAILURE() << "no control " << name;
        return found;
    }
    QRect place(const char* name) { return control<QWidget>(name)->geometry(); }
    QMovie* clip() { return control<QLabel>("ActiveMovie1")->movie(); }
    void activate() {
        // sendEvent delivers synchronously, so the whole activation, its message pass and any
        // retries, finishes before this returns, with no real window activation or focus involved.
        QEvent event(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // The path the window hands the player: the system folder, then "/media/", then the sound's
    // name.
    std::string sound(const char* name) { return (folder / "windows").string() + "/media/" + name; }

    TemporaryFolder folder;
    testing::RecordingSoundPlayer player;
    testing::ScriptedDialogs dialogs;
    std::vector<std::int64_t> sleeps;
    int messagePasses = 0;
    std::function<void()> onMessages;
    std::map<std::string, std::string> machineKeys;  // "key|value" to its text
    std::vector<std::string> lookups;
    QStringList started;
    bool startSucceeds = true;
    bool ending = false;  // the program is ending
    std::unique_ptr<AboutWindow> window;
};

// The expected texts are the Japanese ones, the language the tests run in unless a test switches
// it.
TEST_F(AboutWindowTest, LoadsTheProgramsNameVersionAndClip) {
    EXPECT_EQ(window->objectName(), "frmAbout");
    // The name the user starts the program by, not that of the executable the window runs in
    // (here the test's).
    EXPECT_EQ(window->windowTitle(), "ksynthのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(control<QLabel>("lblTitle")->text(), "ksynth");
    EXPECT_EQ(control<QLabel>("lblVersion")->text(), "ﾊﾞｰｼﾞｮﾝ 1.1.1");
    EXPECT_EQ(control<QLabel>("lblDescription")->text(), "音を創る");
    EXPECT_EQ(control<QPushButton>("cmdSysInfo")->text(), "ｼｽﾃﾑ情報(&S)...");
    // Only the load step's sleep: building the window does not activate it.
    EXPECT_EQ(sleeps, std::vector<std::int64_t>{200});
    ASSERT_NE(clip(), nullptr);
    EXPECT_EQ(fs::path(clip()->fileName().toStdString()), folder / "logo.dat");
    EXPECT_TRUE(clip()->isValid());
    EXPECT_NE(clip()->state(), QMovie::Running) << "the clip waits for the first activation";
    EXPECT_TRUE(player.played.empty());
    EXPECT_FALSE(window->isModal());
}

TEST_F(AboutWindowTest, IsAFixedGreyWindowWithoutCloseMinimiseOrMaximise) {
    // At 15 twips per pixel the 5730 x 3555 twip client area becomes 382 x 237 pixels.
    EXPECT_EQ(window->size(), QSize(382, 237));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    for (auto hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    }
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(control<QLabel>("lblTitle")->autoFillBackground());
}

TEST_F(AboutWindowTest, PlacesControlsFromTheirTwips) {
    // Each rectangle is the control's twips divided by 15: the clip's 240 twips of left becomes 16
    // and its 2460 of width becomes 164.
    EXPECT_EQ(place("ActiveMovie1"), QRect(16, 16, 164, 124));
    EXPECT_EQ(place("lblTitle"), QRect(214, 16, 128, 32));
    EXPECT_EQ(place("lblVersion"), QRect(214, 52, 128, 15));
    EXPECT_EQ(place("lblDisclaimer"), QRect(17, 175, 258, 55));
    EXPECT_EQ(place("cmdOK"), QRect(284, 175, 87, 23));
    EXPECT_EQ(place("cmdSysInfo"), QRect(284, 205, 87, 23));
    auto* grey = control<LineControl>("Line1(1)");
    auto* white = control<LineControl>("Line1(0)");
    // Lines keep their coordinates in twips, so they are compared in twips; QRect only packs the
    // four numbers.
    EXPECT_EQ(QRect(grey->x1(), grey->y1(), grey->x2(), grey->y2()), QRect(90, 2445, 5654, 2445));
    EXPECT_EQ(grey->color(), QColor(128, 128, 128));
    EXPECT_EQ(QRect(white->x1(), white->y1(), white->x2(), white->y2()),
              QRect(105, 2460, 5654, 2460));
    EXPECT_EQ(white->color(), QColor(255, 255, 255));
    EXPECT_EQ(white->lineWidth(), 2);
}

TEST_F(AboutWindowTest, DisclaimerWrapsInsideItsLabel) {
    auto* disclaimer = control<QLabel>("lblDisclaimer");
    EXPECT_TRUE(disclaimer->wordWrap());
    EXPECT_TRUE(disclaimer->text().contains("保証"));
    // A height for the label's width no greater than its height means the wrapped disclaimer fits
    // without clipping.
    EXPECT_LE(disclaimer->heightForWidth(disclaimer->width()), disclaimer->height());
}

TEST_F(AboutWindowTest, OkEnterAndEscHideTheWindowAndKeepIt) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"OK", [this] { QTest::mouseClick(control<QPushButton>("cmdOK"), Qt::LeftButton); }},
        {"Enter", [this] { QTest::keyClick(window.get(), Qt::Key_Return); }},
        {"Esc", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }},
        {"close", [this] { window->close(); }},
    };
    // QPointer turns null if the window is deleted, so this shows that hiding never destroys it.
    QPointer<AboutWindow> alive(window.get());
    for (const auto& [name, hide] : ways) {
        SCOPED_TRACE(name);
        window->show();
        ASSERT_TRUE(window->isVisible());
        hide();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(alive);
    }
    // None of the ways of hiding starts the tool or shows a message.
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutWindowTest, EnterPressesTheFocusedButtonAndOkOtherwise) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(testing::tabSequence(*window), (std::vector<std::string>{"cmdOK", "cmdSysInfo"}));

    auto* systemInformation = control<QPushButton>("cmdSysInfo");
    systemInformation->setFocus();
    // With System Info focused, Return presses it rather than the default OK; nothing is
    // registered, so the unavailable message appears and the window stays shown.
    QTest::keyClick(systemInformation, Qt::Key_Return);
    EXPECT_EQ(dialogs.messages, QStringList{AboutWindow::unavailableMessage()});
    EXPECT_TRUE(window->isVisible());

    auto* ok = control<QPushButton>("cmdOK");
    ok->setFocus();
    // Keypad Enter on the focused OK hides the window, and no second message appears.
    QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(AboutWindowTest, EachActivationPlaysTheStartUpSoundAndStartsTheClip) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // This is a real activation through show and activateWindow; no start-up sound exists yet, so
    // tada.wav plays.
    EXPECT_EQ(player.played, std::vector<std::string>{sound("tada.wav")});
    EXPECT_EQ(clip()->state(), QMovie::Running);
    // The load sleep and then the activation sleep with its single message pass; there are no
    // retry waits because the clip starts at the first try.
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{200, 200}));
    EXPECT_EQ(messagePasses, 1);

    // The sound is looked for afresh at each activation.
    testing::writeBytes(folder / "windows" / "media" / "The Microsoft Sound.wav",
                        testing::wavFile(8000, std::vector<std::uint8_t>(8, 128)));
    activate();
    EXPECT_EQ(player.played,
              (std::vector<std::string>{sound("tada.wav"), sound("The Microsoft Sound.wav")}));
    EXPECT_EQ(clip()->state(), QMovie::Running);

    window->hide();
    // activate returns at once while the window is hidden, so nothing more is played.
    activate();
    EXPECT_EQ(player.played.size(), 2u) << "a hidden window does not react";
    window->show();
    activate();
    EXPECT_EQ(player.played.size(), 3u);
    EXPECT_EQ(clip()->state(), QMovie::Running);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutWindowTest, ClipStartsAgainWhenItEnds) {
    window->show();
    activate();
    // Frames are counted from here; six changes with two frames need the clip to restart several
    // times.
    QSignalSpy frames(clip(), &QMovie::frameChanged);
    // The clip has two frames and does not loop by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 6; }, 3000));
}

TEST_F(AboutWindowTest, UnusableClipIsSkippedAfterThreeRetriesWithoutAMessage) {
    const std::vector<std::pair<const char*, std::function<void()>>> clips = {
        {"missing", [this] { fs::remove(folder / "logo.dat"); }},
        {"not a clip", [this] { std::ofstream(folder / "logo.dat") << "not a picture"; }},
    };
    for (const auto& [name, spoil] : clips) {
        SCOPED_TRACE(name);
        spoil();
        window = makeWindow();
        messagePasses = 0;
        player.played.clear();
        window->show();
        activate();
        // There are four tries of the clip: the first fails, then each of three retries gets a
        // message pass and a 100 ms wait. That makes four passes counting the one before the
        // sound, and sleeps of 200 at load, 200 at activation and three 100s.
        EXPECT_EQ(sleeps, (std::vector<std::int64_t>{200, 200, 100, 100, 100}));
        EXPECT_EQ(messagePasses, 4);
        EXPECT_EQ(player.played, std::vector<std::string>{sound("tada.wav")});
        EXPECT_NE(clip()->state(), QMovie::Running);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(AboutWindowTest, ClipThatAppearsWhileRetryingStarts) {
    fs::remove(folder / "logo.dat");
    window = makeWindow();
    messagePasses = 0;
    onMessages = [this] {
        // The file appears during the second pass, the first retry's, so the second try reloads it
        // and starts after one 100 ms wait.
        if (messagePasses == 2) testing::writeBytes(folder / "logo.dat", twoFrameClip());
    };
    window->show();
    activate();
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{200, 200, 100}));
    EXPECT_EQ(clip()->state(), QMovie::Running);
}

TEST_F(AboutWindowTest, ActivationWhileMessagesRunCompletesBothActivations) {
    window->show();
    onMessages = [this] {
        // The nested activation runs inside the outer one's first pass and finishes first; the
        // outer one then plays too, giving two passes and two sounds.
        if (messagePasses == 1) activate();
    };
    activate();
    EXPECT_EQ(messagePasses, 2);
    EXPECT_EQ(player.played.size(), 2u);
    EXPECT_EQ(clip()->state(), QMovie::Running);
}

TEST_F(AboutWindowTest, ActivationStopsWhenTheProgramEndsDuringAMessagePass) {
    window->show();
    // Ending is reported after the first pass, so the activation returns before playing or
    // starting the clip.
    onMessages = [this] { ending = true; };
    activate();
    EXPECT_TRUE(player.played.empty());
    EXPECT_NE(clip()->state(), QMovie::Running);

    // Also while the clip is being tried again.
    fs::remove(folder / "logo.dat");
    ending = false;
    window = makeWindow();
    messagePasses = 0;
    // Ending turns true during the first retry's pass, so attempt returns before its 100 ms wait.
    onMessages = [this] { ending = messagePasses == 2; };
    window->show();
    activate();
    EXPECT_EQ(sleeps, (std::vector<std::int64_t>{200, 200}));  // no wait before a retry
    EXPECT_EQ(messagePasses, 2);
}

TEST_F(AboutWindowTest, SystemInformationLooksInBothRegistryPlacesInOrder) {
    const std::string toolFolder = (folder / "tools").string();
    fs::create_directories(toolFolder);
    const std::string lookFirst = kMsinfoKey + "|PATH";
    const std::string lookSecond = kLocationKey + "|MSINFO";
    const QString unavailable = "現時点ではｼｽﾃﾑ情報を使用できません";
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        bool toolFileExists;
        bool startSucceeds;
        std::vector<std::string> lookups;
        QStringList started;
        QStringList messages;
    };
    // Each case gives the registry contents, whether the tool file exists and whether starting
    // succeeds, then the expected lookups, starts and messages. In the first case the second place
    // is set but never read.
    const std::vector<Case> cases = {
        {"first place",
         {{lookFirst, "/opt/info tool/run"}, {lookSecond, toolFolder}},
         true,
         true,
         {lookFirst},
         {"/opt/info tool/run"},
         {}},
        {"second place",
         {{lookSecond, toolFolder}},
         true,
         true,
         {lookFirst, lookSecond},
         {QString::fromStdString(toolFolder + "/MSINFO32.EXE")},
         {}},
        {"second place without the file",
         {{lookSecond, toolFolder}},
         false,
         true,
         {lookFirst, lookSecond},
         {},
         {unavailable}},
        {"nowhere", {}, false, true, {lookFirst, lookSecond}, {}, {unavailable}},
        {"first place fails to start",
         {{lookFirst, "/opt/info"}, {lookSecond, toolFolder}},
         true,
         false,
         {lookFirst},
         {"/opt/info"},
         {unavailable}},
        {"second place fails to start",
         {{lookSecond, toolFolder}},
         true,
         false,
         {lookFirst, lookSecond},
         {QString::fromStdString(toolFolder + "/MSINFO32.EXE")},
         {unavailable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machineKeys = c.keys;
        startSucceeds = c.startSucceeds;
        // The tool file is removed and recreated in each case so that one case's file cannot carry
        // into the next.
        fs::remove(fs::path(toolFolder) / "MSINFO32.EXE");
        if (c.toolFileExists) std::ofstream(fs::path(toolFolder) / "MSINFO32.EXE") << "tool";
        lookups.clear();
        started.clear();
        dialogs.messages.clear();
        QTest::mouseClick(control<QPushButton>("cmdSysInfo"), Qt::LeftButton);
        EXPECT_EQ(lookups, c.lookups);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(dialogs.messages, c.messages);
    }
}

TEST(AboutWindowStartProgram, StartsThePathAsOneProgramWithoutAShell) {
    TemporaryFolder folder;
    // A space, $HOME and a semicolon in the name would be split or expanded by a shell; the script
    // writes its argument count to the marker.
    const fs::path tool = folder / "info tool $HOME;x";
    const fs::path marker = folder / "started";
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\necho \"$#\" > '" << marker.string() << "'\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    ASSERT_TRUE(startProgram(QString::fromStdString(tool.string())));
    // startDetached does not wait, so the test polls up to 5 s for the marker to be written.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 5000));
    EXPECT_EQ(testing::readAll(marker), (std::vector<std::uint8_t>{'0', '\n'})) << "no arguments";

    // A path to a missing file and an empty path both report failure.
    EXPECT_FALSE(startProgram(QString::fromStdString((folder / "missing").string())));
    EXPECT_FALSE(startProgram({}));
}

TEST_F(AboutWindowTest, EveryCaptionFitsItsBox) {
    EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{});
    const testing::LanguageForTest english(text::Language::English);
    // The window is rebuilt under English so that the English captions are checked too, since
    // texts are set at load.
    window = makeWindow();
    EXPECT_EQ(testing::clippedCaptions(*window), std::vector<std::string>{});
}

TEST_F(AboutWindowTest, SpeaksTheWindowsLanguageAndSwitchesWithItAtOnce) {
    auto texts = [this] {
        return QStringList{window->windowTitle(), control<QLabel>("lblVersion")->text(),
                           control<QLabel>("lblDescription")->text(),
                           control<QLabel>("lblDisclaimer")->text(),
                           control<QPushButton>("cmdSysInfo")->text()}
            .join(" | ")
            .toStdString();
    };
    const std::string japanese =
        "ksynthのﾊﾞｰｼﾞｮﾝ情報 | ﾊﾞｰｼﾞｮﾝ 1.1.1 | 音を創る | "
        "このプログラムは現状のまま提供され、動作や結果についていかなる保証もいたしません。"
        "ご利用はご自身の責任でお願いします。 | ｼｽﾃﾑ情報(&S)...";
    EXPECT_EQ(texts(), japanese);
    {
        const testing::WindowsLanguageForTest english(text::Language::English);
        // A window built under the English Windows language shows English texts, and its
        // unavailable message is English as well.
        window = makeWindow();
        EXPECT_EQ(texts(),
                  "About ksynth | Version 1.1.1 | Makes sounds | This program is provided as is, "
                  "without any warranty of how it works or of its results. Use it at your own "
                  "risk. | &System Info...");
        window->startSystemInformation();
        EXPECT_EQ(dialogs.messages, QStringList{"System information is unavailable at this time"});

        // The window is told once messages run.
        window->show();
        switchWindowsLanguage(text::Language::Japanese);
        QCoreApplication::processEvents();
        // All five texts return to Japanese without rebuilding the window, through the language
        // change reaching changeEvent.
        EXPECT_EQ(texts(), japanese);
    }
}

}  // namespace
}  // namespace ksynth
