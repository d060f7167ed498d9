/*
 * Checks the start-up splash and loadPicture. Splash shows the picture at a path in a label named
 * "picture" inside a fixed, raised frame, as a splash window that does not stay on top.
 * loadPicture reads a file only in the format its extension names.
 */
#include "app/Splash.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include "platform/Controls.h"

namespace ksynth {
namespace {

TEST(Splash, IsAFixedRaisedFrameAroundThePictureThatDoesNotStayOnTop) {
    // A missing file still gives the whole frame and layout.
    Splash splash("no picture here.bmp");
    // A 320 x 200 picture at (2, 2) gives 2 + 320 + 3 = 325 across and 2 + 200 + 3 = 205 down.
    EXPECT_EQ(splash.size(), QSize(325, 205));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_FALSE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.findChild<QLabel*>("picture")->geometry(), QRect(2, 2, 320, 200));

    // grab() renders the window into a pixmap without it being shown.
    const QImage shot = splash.grab().toImage();
    struct Pixel {
        int x, y;
        QColor colour;
    };
    const Pixel pixels[] = {
        {100, 0, QColor(192, 192, 192)},   {0, 100, QColor(192, 192, 192)},  // outer, lit
        {100, 204, QColor(0, 0, 0)},       {324, 100, QColor(0, 0, 0)},      // outer, shaded
        {100, 1, QColor(255, 255, 255)},   {1, 100, QColor(255, 255, 255)},  // inner, lit
        {100, 203, QColor(128, 128, 128)}, {323, 100, QColor(128, 128, 128)},
        {322, 100, QColor(192, 192, 192)},  // the grey beside the picture
    };
    for (const Pixel& p : pixels) {
        EXPECT_EQ(shot.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST(Splash, ShowsThePictureOfItsFile) {
    Splash splash(KSYNTH_RESOURCES "/splash.bmp");
    const QPixmap picture = splash.findChild<QLabel*>("picture")->pixmap();
    EXPECT_EQ(picture.size(), QSize(320, 200));
}

TEST(LoadPicture, ReadsAFileInTheFormatItsExtensionNamesAndNothingElse) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pngNamedBmp = folder.filePath("icon.bmp");
    // A PNG copied under a .bmp name, so its bytes and its extension disagree.
    ASSERT_TRUE(QFile::copy(KSYNTH_RESOURCES "/ksynth.png", pngNamedBmp));
    struct Case {
        QString path;
        QSize size;  // 0 x 0 for no picture
    };
    // The last two must give no picture: one file is missing, and the other is read as BMP because
    // of its extension.
    const Case cases[] = {
        {KSYNTH_RESOURCES "/splash.bmp", QSize(320, 200)},
        {KSYNTH_RESOURCES "/ksynth.png", QSize(32, 32)},
        {folder.filePath("missing.png"), QSize(0, 0)},
        {pngNamedBmp, QSize(0, 0)},
    };
    for (const Case& c : cases) {
        const QPixmap picture = loadPicture(c.path);
        EXPECT_EQ(picture.size(), c.size) << c.path.toStdString();
        // An empty size must go with a null pixmap, and a real size with a non-null one.
        EXPECT_EQ(picture.isNull(), c.size.isEmpty()) << c.path.toStdString();
    }
}

}  // namespace
}  // namespace ksynth
