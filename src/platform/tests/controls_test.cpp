/*
 * Checks the program's control styling against drawn pixels and measured contrast. It covers
 * Fusion replacing whatever style the desktop asked for, and check and option indicators that
 * stand out on dark windows. It also covers designed colours that are kept on light backgrounds
 * and lifted just enough on dark ones, and line grids that land on whole device pixels at
 * fractional scales. contrastOf gives the ratio every check uses, and drawnAt renders a widget at
 * a chosen device pixel ratio onto white, so drawn pixels can be read back.
 */
#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ksynth {
namespace {

// WCAG's contrast ratio of two colours, from their relative luminance.
double contrastOf(const QColor& first, const QColor& second) {
    // Relative luminance weights the linearised sRGB channels, so green counts about ten times as
    // much as blue.
    auto luminance = [](const QColor& colour) {
        auto linear = [](double channel) {
            // Undoes sRGB's gamma, linear below 0.04045 and a 2.4 power above it; for example,
            // 128/255 ≈ 0.502 gives about 0.216.
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    // The 0.05 offset keeps pure black from dividing by zero and caps the ratio at 21 (white on
    // black: 1.05 / 0.05).
    const double a = luminance(first) + 0.05;
    const double b = luminance(second) + 0.05;
    // Lighter over darker, so the ratio is at least 1 whichever argument comes first.
    return a > b ? a / b : b / a;
}

const QColor kTeal(0, 128, 128);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kMagenta(255, 0, 255);
const QColor kDarkBlue(0, 0, 192);
const QColor kBreezeDarkWindow(42, 46, 50);
const QColor kBreezeDarkButton(49, 54, 59);

// A palette with `window` behind `text`, the rest of it as Qt derives it.
QPalette paletteOf(const QColor& window, const QColor& text) {
    // Qt's one-colour constructor derives every other role from this colour, the window included.
    QPalette palette(window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

TEST(DesignedStyle, IsFusionWhateverStyleTheDesktopAsksFor) {
    // The check below only means something when the desktop asks for another style, so the test
    // stops here without it.
    ASSERT_EQ(qgetenv("QT_STYLE_OVERRIDE"), "Windows") << "the test's main asks for it";
    // The style the application made at its start from what the desktop asked for.
    QApplication::setStyle(QStyleFactory::create("Windows"));
    useDesignedStyle();
    EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");

    QWidget window;
    auto* button = new QPushButton("OK", &window);
    auto* check = new QCheckBox("on", &window);
    auto* option = new QRadioButton("8KHz", &window);
    auto* bar = new QScrollBar(Qt::Horizontal, &window);
    auto* frame = new QGroupBox("Sample", &window);
    // Called after the children exist, so it can reach each of them.
    finishControls(&window);
    EXPECT_EQ(button->style()->name().toStdString(), "fusion");
    // The controls that draw parts of their own draw the rest as the window does.
    for (QWidget* control : std::vector<QWidget*>{check, option, bar, frame}) {
        // qobject_cast gives null when a control's style is not a proxy, and the failure then
        // names the control's class.
        auto* own = qobject_cast<QProxyStyle*>(control->style());
        ASSERT_TRUE(own) << control->metaObject()->className();
        EXPECT_EQ(own->baseStyle()->name().toStdString(), "fusion")
            << control->metaObject()->className();
    }
}

// The most any pixel of `area` in `image` stands out from `background`.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    // 1.0 is the least contrast there is, a colour against itself.
    double strongest = 1.0;
    // QRect's bottom() and right() are inclusive, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, contrastOf(image.pixelColor(x, y), background));
        }
    }
    return strongest;
}

TEST(DesignedStyle, CheckAndOptionBoxesShowWhereTheyAreOnADarkWindow) {
    useDesignedStyle();
    // Breeze Dark's colours, and a darker window still.
    for (const QColor& window : {kBreezeDarkWindow, QColor(20, 20, 20)}) {
        QWidget parent;
        parent.resize(100, 60);
        QPalette palette = paletteOf(window, QColor(252, 252, 252));
        // A base darker than the window, so an indicator's fill alone may hardly differ from the
        // window and its outline must make up the difference.
        palette.setColor(QPalette::Base, window.darker(150));
        parent.setPalette(palette);
        auto* check = new QCheckBox(&parent);
        check->setGeometry(10, 10, 17, 17);
        auto* option = new QRadioButton(&parent);
        option->setGeometry(10, 35, 17, 17);
        finishControls(&parent);
        const QImage drawn = parent.grab().toImage();
        for (const QAbstractButton* button : std::vector<QAbstractButton*>{check, option}) {
            // Initialised from the button, so subElementRect gives the indicator in the button's
            // coordinates; translated() moves it into the parent's.
            QStyleOptionButton indicator;
            indicator.initFrom(button);
            const auto element = qobject_cast<const QCheckBox*>(button)
                                     ? QStyle::SE_CheckBoxIndicator
                                     : QStyle::SE_RadioButtonIndicator;
            const QRect box = button->style()
                                  ->subElementRect(element, &indicator, button)
                                  .translated(button->pos());
            // 3:1 is the least contrast these tests ask of anything drawn on a dark window.
            EXPECT_GE(strongestContrast(drawn, box, window), 3.0)
                << button->metaObject()->className() << " on " << window.name().toStdString();
        }
    }
}

TEST(LegibleColor, KeepsTheDesignOnLightWindowsAndStandsOutOnDarkOnes) {
    const QColor designed[] = {kTeal,     kBlue,        kGreen,    kRed,     kMagenta,
                               kDarkBlue, Qt::darkGray, Qt::white, Qt::black};
    const QColor light[] = {QColor(239, 239, 239), QColor(192, 192, 192), Qt::white};
    const QColor dark[] = {kBreezeDarkWindow, kBreezeDarkButton, QColor(53, 53, 53), Qt::black};
    for (const QColor& colour : designed) {
        for (const QColor& background : light) {
            EXPECT_EQ(legibleColor(colour, background), colour)
                << colour.name().toStdString() << " on " << background.name().toStdString();
        }
        for (const QColor& background : dark) {
            const QColor drawn = legibleColor(colour, background);
            const std::string pair =
                colour.name().toStdString() + " on " + background.name().toStdString();
            EXPECT_GE(contrastOf(drawn, background), 3.0) << pair;
            // A designed colour that already reaches 3:1 must come back unchanged.
            if (contrastOf(colour, background) >= 3.0) {
                EXPECT_EQ(drawn, colour) << pair;
                continue;
            }
            // As little lighter as it takes, in the same hue.
            EXPECT_LT(contrastOf(drawn, background), 3.1) << pair;
            // Greys, black and white have hsvHue -1 in Qt, so for them this compares -1 with -1.
            EXPECT_EQ(drawn.hsvHue(), colour.hsvHue()) << pair;
            EXPECT_GT(drawn.lightnessF(), colour.lightnessF()) << pair;
        }
    }
    // The sequencer's grid on a dark window: blue and teal are lifted, green stays.
    EXPECT_NE(legibleColor(kBlue, kBreezeDarkWindow), kBlue);
    EXPECT_NE(legibleColor(kTeal, kBreezeDarkWindow), kTeal);
    EXPECT_EQ(legibleColor(kGreen, kBreezeDarkWindow), kGreen);
}

// `widget` drawn as a screen at `scale` device pixels to the pixel draws it.
QImage drawnAt(QWidget& widget, double scale) {
    // Sized in device pixels and rounded up, so a partial last pixel still fits.
    QImage image(static_cast<int>(std::ceil(widget.width() * scale)),
                 static_cast<int>(std::ceil(widget.height() * scale)), QImage::Format_RGB32);
    // With the ratio set, render draws in logical pixels scaled to the image.
    image.setDevicePixelRatio(scale);
    // White first, so any pixel that is not white was drawn by a line.
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

TEST(LineControl, AGridLiesOnWholeDevicePixelsEvenlySpacedAtEveryScale) {
    QWidget parent;
    parent.resize(400, 320);
    parent.setPalette(paletteOf(Qt::white, Qt::black));
    parent.setAutoFillBackground(true);
    // The sequencer's semitone grid: lines 125 twips apart, two pixels wide or one.
    const std::string widths = "2212121221212212121221212";
    std::vector<int> heights;  // twips
    for (int i = 0; i < 25; ++i) {
        // 15 twips make a pixel at scale 1. nearbyint rounds halves to even, so the heights run
        // 1272, 1398, 1522, 1648… and the gaps alternate between 126 and 124 twips.
        heights.push_back(static_cast<int>(std::nearbyint(1272.5 + 125.0 * i)));
        new LineControl(&parent, QString("Line1(%1)").arg(i), 240, heights.back(), 5350,
                        heights.back(), Qt::black, widths[i] - '0');
    }
    for (double scale : {1.0, 1.25, 1.5, 2.0}) {
        const QImage image = drawnAt(parent, scale);
        // 3000 twips is 200 pixels at scale 1, a column that every line crosses.
        const int column = static_cast<int>(3000 / 15.0 * scale);
        std::vector<std::pair<int, int>> runs;  // first device row and rows of each line
        int blended = 0;                        // pixels a line covers in part
        for (int row = 0; row < image.height(); ++row) {
            const QColor colour = image.pixelColor(column, row);
            if (colour == Qt::white) continue;
            // A colour that is neither white nor black means a line covers that pixel only in
            // part.
            if (colour != Qt::black) ++blended;
            // A row right after the current run extends it; any other non-white row starts a new
            // line.
            if (!runs.empty() && runs.back().first + runs.back().second == row) {
                ++runs.back().second;
            } else {
                runs.emplace_back(row, 1);
            }
        }
        EXPECT_EQ(blended, 0) << "scale " << scale;
        // 25 runs means no two lines merged and none split.
        ASSERT_EQ(runs.size(), 25u) << "scale " << scale;
        for (int i = 0; i < 25; ++i) {
            const int width = widths[i] - '0';
            // As thick as its width at this scale, in whole device pixels, and where its twips
            // put it to the nearest device pixel: at scale 1 where a pen of that width draws it.
            EXPECT_EQ(runs[i].second, std::lround(scale * width)) << "scale " << scale << ", " << i;
            const double exact = scale * (heights[i] / 15.0 - width / 2);
            EXPECT_LE(std::abs(runs[i].first - exact), 0.5) << "scale " << scale << ", " << i;
        }
    }
}

TEST(LineControl, DrawsTheDefaultColourFromThePaletteAndDesignedOnesLegibly) {
    QWidget parent;
    parent.resize(220, 40);
    parent.setAutoFillBackground(true);
    parent.setPalette(paletteOf(kBreezeDarkWindow, QColor(252, 252, 252)));
    auto* grid = new LineControl(&parent, "grid", 0, 150, 3000, 150, kDefaultLineColor, 2);
    auto* blue = new LineControl(&parent, "blue", 0, 450, 3000, 450, kBlue, 2);
    EXPECT_EQ(grid->color(), kDefaultLineColor);
    EXPECT_EQ(blue->color(), kBlue);
    // Renders again on each call, so palette changes made in between show; reads column 100 at the
    // row pixels() gives for the line's y1.
    auto drawn = [&parent](const LineControl* line) {
        return drawnAt(parent, 1.0).pixelColor(100, pixels(line->y1()));
    };
    // The default colour follows the palette's WindowText, which paletteOf set to (252, 252, 252).
    EXPECT_EQ(drawn(grid), QColor(252, 252, 252));
    EXPECT_EQ(drawn(blue), blue->drawnColor());
    EXPECT_GE(contrastOf(drawn(blue), kBreezeDarkWindow), 3.0);

    // On a light window the grid follows the new black text and blue is drawn as designed.
    parent.setPalette(paletteOf(QColor(239, 239, 239), Qt::black));
    EXPECT_EQ(drawn(grid), QColor(Qt::black));
    EXPECT_EQ(drawn(blue), kBlue);
}

TEST(DesignedTextColor, StaysLegibleAsThePaletteChanges) {
    QWidget window;
    window.setPalette(paletteOf(QColor(239, 239, 239), Qt::black));
    auto* label = new QLabel("WAIT", &window);
    setDesignedTextColor(label, kRed);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), kRed);
    setDesignedTextColor(label, kDarkBlue);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), kDarkBlue);

    // The parent's new palette reaches the label, whose designed colour is then lifted for the
    // dark window but keeps its hue.
    window.setPalette(paletteOf(kBreezeDarkWindow, QColor(252, 252, 252)));
    const QColor onDark = label->palette().color(QPalette::WindowText);
    EXPECT_GE(contrastOf(onDark, kBreezeDarkWindow), 3.0);
    EXPECT_EQ(onDark.hsvHue(), kDarkBlue.hsvHue());

    // Back on a light window the label shows kDarkBlue again, so the designed colour is kept apart
    // from the lifted one.
    window.setPalette(paletteOf(QColor(239, 239, 239), Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), kDarkBlue);
}

}  // namespace
}  // namespace ksynth
