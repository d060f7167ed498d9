/*
 * Each test drives a shown 640 by 320 window through a recording fake player and scripted dialogs.
 * A test writes small 8-bit WAV files into a temporary folder or hands the window a tone, then
 * waits for the worker thread's read to reach the view. It then checks zoom, scrolling, markers,
 * the playhead, the saved picture, reported messages and accessible texts. Expected texts are
 * Japanese until a test switches the language to English.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "testing/Fakes.h"
#include "testing/TemporaryFolder.h"
#include "testing/WindowsLanguageForTest.h"
#include "view/window/Ruler.h"
#include "view/window/SoundViewWindow.h"

namespace ksynth::view {
namespace {

using text::Language;

// An 8-bit WAV file of `samples`.
void writeWav(const std::filesystem::path& path, const std::vector<std::uint8_t>& samples,
              std::uint32_t rate = 22050) {
    // The header carries the rate and the sample count, and the samples follow it as one byte
    // each, since the file is 8-bit.
    std::vector<std::uint8_t> bytes =
        testing::canonicalHeader(rate, static_cast<std::uint32_t>(samples.size()));
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    testing::writeBytes(path, bytes);
}

class SoundViewWindowTest : public ::testing::Test {
protected:
    // The window is resized and shown before any test so the view has its final width, which
    // fitting and pixel positions depend on; processing events lets the show and layout take
    // effect.
    SoundViewWindowTest() {
        window.resize(640, 320);
        window.show();
        QCoreApplication::processEvents();
    }
    // Waits until the sound being read is in the view.
    void waitUntilShown() {
        // A sound with no progress left means the worker's result has reached the view; a read
        // that never finishes fails the test after 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view().sound() && !view().progress(); }, 10000));
    }
    SoundView& view() { return window.view(); }
    // Menu items are found by their object names, such as "ZoomIn" or "SavePicture".
    QAction* item(const char* name) { return window.findChild<QAction*>(name); }

    // Folder, player and dialogs are declared before the window so they are built before it and
    // destroyed after it, since Services holds references to them; the folder is also the scratch
    // folder, which lets a test check that a tone's temporary file was removed.
    testing::TemporaryFolder folder;
    testing::RecordingSoundPlayer player;
    testing::ScriptedDialogs dialogs;
    SoundViewWindow window{{player, dialogs, folder.path()}, nullptr};
};

// Half silence, then half at the greatest level.
std::vector<std::uint8_t> silenceThenPeak() {
    // In 8-bit samples 128 is silence and 255 the greatest level; the first 2000 of 4000 samples
    // stay silent.
    std::vector<std::uint8_t> samples(4000, 128);
    std::fill(samples.begin() + 2000, samples.end(), 255);
    return samples;
}

TEST_F(SoundViewWindowTest, APictureOfAKnownSoundShowsTheSilenceLineAndThePeakWhereTheyAre) {
    writeWav(folder / "known.wav", silenceThenPeak());
    window.openFile(folder / "known.wav");
    waitUntilShown();
    // The fitted zoom may be applied after the sound arrives, so the picture is only taken once
    // the view is fitted to the whole sound.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view().samplesPerPixel() == view().fittedSamplesPerPixel(); }));

    // The scripted dialogs answer the save dialog with the queued file name.
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "picture.png").string()));
    item("SavePicture")->trigger();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("\n").toStdString();
    QImage picture((folder / "picture.png").c_str(), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), view().size());

    // Wave pixels are strongly blue, the silence line is a grey (equal channels), and the
    // background is white.
    auto isWave = [](QRgb pixel) {
        return qBlue(pixel) > 150 && qRed(pixel) < 60 && qGreen(pixel) < 60;
    };
    auto isGrey = [](QRgb pixel) {
        return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
    };
    // With the whole sound fitted, a quarter of the width falls in the silent half and three
    // quarters in the loud half.
    const int silent = picture.width() / 4;
    const int loud = picture.width() * 3 / 4;
    // Byte 255 is level 255 - 128 = 127, the top row; it must lie well above the silence row for
    // the pixel checks to tell the rows apart.
    const int peakRow = view().levelRow(127);
    EXPECT_LT(peakRow, view().silenceRow() - 50);
    // The silent half lies on the silence line, the loud half at the top with the line below.
    EXPECT_TRUE(isWave(picture.pixel(silent, view().silenceRow())));
    EXPECT_EQ(picture.pixel(silent, peakRow), qRgb(255, 255, 255));
    EXPECT_TRUE(isWave(picture.pixel(loud, peakRow)));
    // Under the loud half the silence line is still drawn, grey and not background white.
    EXPECT_TRUE(isGrey(picture.pixel(loud, view().silenceRow())));
    EXPECT_NE(picture.pixel(loud, view().silenceRow()), qRgb(255, 255, 255));

    // The pointer over a sample reads its level and, for 8 bits, its byte.
    QTest::mouseMove(&view(), QPoint(loud, 100));
    // At three quarters the sample is byte 255, so the description ends with level 127 and byte
    // value 255.
    EXPECT_TRUE(
        window.findChild<QLabel*>("SoundDescription")->text().endsWith("レベル 127、バイト値 255"))
        << window.findChild<QLabel*>("SoundDescription")->text().toStdString();

    // A place that cannot be written is refused with a message; the picture there stays.
    dialogs.chosenFiles.push_back(QString::fromStdString((folder / "missing" / "p.png").string()));
    item("SavePicture")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("画像を保存できません。"))
        << dialogs.messages[0].toStdString();
}

TEST_F(SoundViewWindowTest, KeysWheelAndMenuZoomAndScrollWithinTheSound) {
    // 100000 silent samples are long enough for several zoom and page steps.
    writeWav(folder / "long.wav", std::vector<std::uint8_t>(100000, 128));
    window.openFile(folder / "long.wav");
    waitUntilShown();
    view().setFocus();
    const double fitted = view().fittedSamplesPerPixel();
    EXPECT_DOUBLE_EQ(view().samplesPerPixel(), fitted);

    // One zoom-in step halves the samples per pixel.
    QTest::keyClick(&view(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(view().samplesPerPixel(), fitted / 2);
    QTest::keyClick(&view(), Qt::Key_End);
    EXPECT_EQ(view().firstSample(), view().lastFirstSample());
    EXPECT_EQ(window.findChild<QScrollBar*>("SoundScroll")->value(), view().lastFirstSample());
    QTest::keyClick(&view(), Qt::Key_Home);
    EXPECT_EQ(view().firstSample(), 0);
    QTest::keyClick(&view(), Qt::Key_PageDown);
    // Page Down moves by one view width of samples; the check allows 1 sample for rounding.
    const auto shown = static_cast<std::int64_t>(view().width() * view().samplesPerPixel());
    EXPECT_NEAR(static_cast<double>(view().firstSample()), static_cast<double>(shown), 1);
    QTest::keyClick(&view(), Qt::Key_Left);
    EXPECT_LT(view().firstSample(), shown);
    // From half the fitted zoom, the first zoom-out returns to fitted and the second is held
    // there, with the view back at the start.
    QTest::keyClick(&view(), Qt::Key_Minus);
    QTest::keyClick(&view(), Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(view().samplesPerPixel(), fitted);  // no further out than the whole sound
    EXPECT_EQ(view().firstSample(), 0);

    // In to single samples, never closer than the closest zoom; the ruler counts samples there.
    for (int i = 0; i < 20; ++i) item("ZoomIn")->trigger();
    EXPECT_DOUBLE_EQ(view().samplesPerPixel(), SoundView::kClosestSamplesPerPixel);
    EXPECT_EQ(timeTicks(static_cast<double>(view().firstSample()), view().samplesPerPixel(),
                        view().width(), 22050, 70)
                  .unit,
              RulerUnit::Samples);
    // Dragging to the left moves on through the sound, a sample every 64 pixels here.
    const std::int64_t before = view().firstSample();
    // A drag of 400 - 272 = 128 pixels at 64 pixels a sample moves the view 2 samples on.
    QTest::mousePress(&view(), Qt::LeftButton, {}, QPoint(400, 100));
    QTest::mouseMove(&view(), QPoint(272, 100));
    QTest::mouseRelease(&view(), Qt::LeftButton, {}, QPoint(272, 100));
    EXPECT_EQ(view().firstSample(), before + 2);
    item("Fit")->trigger();
    EXPECT_DOUBLE_EQ(view().samplesPerPixel(), fitted);

    item("Spectrum")->trigger();
    EXPECT_EQ(view().mode(), ViewMode::Spectrum);
    EXPECT_FALSE(view().picture().isNull());
    item("Waveform")->trigger();
    EXPECT_EQ(view().mode(), ViewMode::Waveform);
}

TEST_F(SoundViewWindowTest, ATonePlayedFromMemoryShowsWithItsStagesAndTheDevicesPlayhead) {
    ToneParameters tone;  // 50, 200 and 600 ms at 22050 samples a second
    // The play is recorded before showTone so that the tone belongs to the play the player started
    // last, which the playhead is later matched against.
    player.play("");      // the tone's play: the player's first sound
    window.showTone(tone, {});
    waitUntilShown();
    // A tone runs from sample 0 to its last index, hence the + 1.
    EXPECT_EQ(view().sound()->length(), toneLastIndex(tone) + 1);
    const std::vector<Marker>& markers = view().markers();
    // The three markers are the envelope's stages; the second starts where the attack ends and the
    // third where the release starts.
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[1].caption, "保持");
    EXPECT_DOUBLE_EQ(markers[1].sample, envelopeStages(tone).attackEnd);
    EXPECT_DOUBLE_EQ(markers[2].sample, envelopeStages(tone).releaseStart);
    // The temporary file the tone was written to is gone once the sound is open.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    // The device reports 5000 frames into a play that is sounding; following starts the timer,
    // whose first tick sets the playhead.
    player.position = {0, 5000, 18743, true};
    window.followPlayback();
    EXPECT_TRUE(window.followingPlayback());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().playhead() == 5000; }));
    player.position.frames = 9000;
    window.refreshPlayhead();
    EXPECT_EQ(view().playhead(), 9000);
    // The sound stopped: the playhead is gone, and so is the timer.
    player.position.sounding = false;
    window.refreshPlayhead();
    EXPECT_EQ(view().playhead(), std::nullopt);
    EXPECT_FALSE(window.followingPlayback());
    // Another sound sounding is not the tone.
    player.play("other.wav");
    player.position.sounding = true;
    window.refreshPlayhead();
    EXPECT_EQ(view().playhead(), std::nullopt);
}

TEST_F(SoundViewWindowTest, ARendersPlayheadIsTheSoundingStepsStartAndItsFramesWithinTheStep) {
    // 300 samples split into steps of 100, 0 and 200 samples.
    writeWav(folder / "render.wav", std::vector<std::uint8_t>(300, 128));
    std::optional<StepSounding> sounding;
    window.setSoundingStep([&] { return sounding; });
    window.showRender(QString::fromStdString((folder / "render.wav").string()), {100, 0, 200});
    waitUntilShown();
    // Step 1 is marked at 0 and step 3 at 100, captioned by its step number; step 2 has length 0
    // and no mark.
    ASSERT_EQ(view().markers().size(), 2u);  // the step left out has no mark
    EXPECT_EQ(view().markers()[1].caption, "3");
    EXPECT_EQ(view().markers()[1].sample, 100);

    struct Case {
        std::optional<StepSounding> sounding;
        std::optional<std::int64_t> playhead;
    };
    // Without a sounding device no case would show a playhead, whatever the step.
    player.position.sounding = true;
    // Step 0, frame 40 gives 40; step 2 starts at 100 + 0 = 100, so frame 50 gives 150; frame 5000
    // is held at the sound's end, 300; step 1 was left out and no step gives no playhead.
    for (const Case& c : {Case{StepSounding{0, 40}, 40}, Case{StepSounding{2, 50}, 150},
                          Case{StepSounding{2, 5000}, 300}, Case{StepSounding{1, 10}, std::nullopt},
                          Case{std::nullopt, std::nullopt}}) {
        sounding = c.sounding;
        window.refreshPlayhead();
        EXPECT_EQ(view().playhead(), c.playhead);
    }
}

TEST_F(SoundViewWindowTest, ADroppedFileThatCannotBeShownIsReportedAndTheViewStaysAsItWas) {
    writeWav(folder / "known.wav", silenceThenPeak());
    window.openFile(folder / "known.wav");
    waitUntilShown();
    const auto shown = view().sound();
    // 100 bytes of 'x' are not a WAV file the window can show.
    testing::writeBytes(folder / "text.wav", std::vector<std::uint8_t>(100, 'x'));
    // Dropped on the view, as from a file manager.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "text.wav").string()))});
    // The drag must be accepted on entering, or no drop would follow.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&view(), &drop);
    // The file is read on the worker thread, so the message comes later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 10000));
    EXPECT_TRUE(dialogs.messages[0].startsWith("WAV ファイルを表示できません。\n"))
        << dialogs.messages[0].toStdString();
    // The same sound object stays in the view and no progress is left showing.
    EXPECT_EQ(view().sound(), shown);
    EXPECT_FALSE(view().progress());
}

TEST_F(SoundViewWindowTest, ClosingLetsGoOfTheSoundAndOpeningShowsTheLastToneAgain) {
    player.play("");
    window.showTone(ToneParameters{}, {});
    waitUntilShown();
    // Closing lets go of the sound; opening from the synthesizer reads the last tone again, placed
    // beside the caller.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(view().sound(), nullptr);
    QWidget caller;
    window.openFrom(SoundViewWindow::Origin::Synthesizer, caller);
    EXPECT_TRUE(window.isVisible());
    waitUntilShown();
    EXPECT_EQ(view().sound()->length(), toneLastIndex(ToneParameters{}) + 1);
}

TEST_F(SoundViewWindowTest, ScreenReadersHearTheSoundsLengthPeakAndRateInTheWindowsLanguage) {
    // 4000 samples at 8000 Hz are 0.500 s long; level 127 of 128 is a 99.2 % peak.
    writeWav(folder / "known.wav", silenceThenPeak(), 8000);
    window.openFile(folder / "known.wav");
    waitUntilShown();
    EXPECT_EQ(view().accessibleName(), "音の波形");
    EXPECT_EQ(view().accessibleDescription(),
              "長さ 0.500 秒、ピーク レベル 99.2 %、8000 Hz、8 ビット");
    // The language switch holds while `english` lives; processing events delivers the change so
    // the accessible texts are made again.
    const testing::WindowsLanguageForTest english(Language::English);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().accessibleName(), "Waveform of the sound");
    EXPECT_EQ(view().accessibleDescription(), "0.500 s long, peak level 99.2 %, 8000 Hz, 8-bit");
    item("Spectrum")->trigger();
    EXPECT_EQ(view().accessibleName(), "Spectrum of the sound");
}

}  // namespace
}  // namespace ksynth::view
