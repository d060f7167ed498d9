#include "app/Splash.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

namespace ksynth {
namespace {

TEST(Splash, IsAFixedRaisedFrameAroundThePictureThatDoesNotStayOnTop) {
    Splash splash("no picture here.bmp");
    EXPECT_EQ(splash.size(), QSize(325, 205));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_FALSE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.findChild<QLabel*>("picture")->geometry(), QRect(2, 2, 320, 200));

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

}  // namespace
}  // namespace ksynth
