/*
 * Draws a Sound in a Qt widget in one of three ways: as one vertical line from minimum to maximum
 * per pixel, as sample steps once a pixel holds kSampleStepZoom samples or fewer, or as a
 * spectrogram. A time ruler runs above, with markers, the playhead and a reading progress box
 * drawn on top. The zoom (m_samplesPerPixel) and scroll (m_firstSample) change only through
 * settle, which clamps both and emits viewChanged; keys, wheel, dragging, resizing and the zoom
 * calls all end there. The spectrogram picture is kept in m_spectrum and rebuilt only when the
 * sound, start, zoom or drawing area changes. m_fitted marks a view that shows the whole sound,
 * and a resize keeps it whole.
 */
#include "view/window/SoundView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Controls.h"
#include "text/Translation.h"
#include "view/Spectrogram.h"
#include "view/window/Ruler.h"

namespace ksynth::view {
namespace {

using text::translated;

QString fromText(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int kLeastTickSpacing = 70;       // pixels between the time ruler's ticks
constexpr int kLeastFrequencySpacing = 40;  // pixels between the frequency axis's ticks
constexpr int kMargin = 4;                  // pixels above full scale and below its negative
constexpr double kQuietest = -90;           // dB below full scale: black in the spectrum

// The designed colours, made legible on the view's background.
QColor waveColor(const QColor& background) {
    return legibleColor(QColor(0, 0, 192), background);
}
QColor silenceColor(const QColor& background) {
    return legibleColor(QColor(128, 128, 128), background);
}
QColor markerColor(const QColor& background) {
    return legibleColor(QColor(0, 128, 0), background);
}
QColor playheadColor(const QColor& background) {
    return legibleColor(QColor(224, 0, 0), background);
}

// The colour of a spectrum's amplitude (a fraction of full scale): black for the quietest, then
// blue, magenta and yellow to white at full scale.
QRgb spectrumColor(float amplitude) {
    // The level in dB is mapped from kQuietest up to 0 dB onto t from 0 to 1, then blended between
    // the two stops around t. Amplitude 0.001 is -60 dB, giving t = 0.333, which is 95% of the way
    // to the blue stop: rgb(0, 0, 152). The 1e-9 floor keeps a zero amplitude out of log10, so
    // zero comes out black.
    const double decibels = 20 * std::log10(std::max(static_cast<double>(amplitude), 1e-9));
    const double t = std::clamp((decibels - kQuietest) / -kQuietest, 0.0, 1.0);
    struct Stop {
        double at;
        int r, g, b;
    };
    static constexpr Stop kStops[] = {{0.0, 0, 0, 0},
                                      {0.35, 0, 0, 160},
                                      {0.6, 200, 0, 160},
                                      {0.85, 255, 200, 0},
                                      {1.0, 255, 255, 255}};
    for (std::size_t i = 1; i < std::size(kStops); ++i) {
        if (t <= kStops[i].at) {
            const Stop& a = kStops[i - 1];
            const Stop& b = kStops[i];
            const double f = (t - a.at) / (b.at - a.at);
            return qRgb(static_cast<int>(a.r + (b.r - a.r) * f),
                        static_cast<int>(a.g + (b.g - a.g) * f),
                        static_cast<int>(a.b + (b.b - a.b) * f));
        }
    }
    return qRgb(255, 255, 255);
}

// The transform of the spectrum: about 25 ms of the sound, a power of two from 256 to 1024
// samples (43 Hz a bin at 44 100/s). Larger transforms sharpen the frequencies little more on a
// few hundred rows, and a repaint after a zoom or a scroll must stay within a frame.
std::size_t transformSizeFor(std::uint32_t sampleRate) {
    // Doubles from kSmallestTransform until 40 transforms reach the sample rate or the size
    // reaches 1024, then takes at least 256: 8000 samples a second gives 256, while 22050 and
    // 44100 give 1024.
    std::size_t size = kSmallestTransform;
    while (size < 1024 && size * 40 < sampleRate) size *= 2;
    return std::max<std::size_t>(size, 256);
}

// The picture of `spectrum`, one column a pixel, `size.height()` rows from 0 Hz at the bottom to
// `topHertz` at the top.
QImage spectrumImage(const Spectrogram& spectrum, QSize size, double topHertz) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Row y stands for the frequencies at its middle.
        const double hertz = (size.height() - y - 0.5) * topHertz / size.height();
        // Takes the nearest bin, clamped to the last one. With 400 rows up to 4000 Hz at 31.25 Hz
        // a bin, row 0 is 3995 Hz (bin 128) and row 399 is 5 Hz (bin 0).
        const std::size_t bin = std::min(
            static_cast<std::size_t>(std::lround(hertz / spectrum.HertzPerBin)), spectrum.Bins - 1);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Pixel x reads column x, so the spectrum needs at least size.width() columns, which
            // drawSpectrum asks for.
            line[x] = spectrumColor(spectrum.amplitude(static_cast<std::size_t>(x), bin));
        }
    }
    return image;
}

QString tickLabel(const Tick& tick, int decimals) {
    return QString::number(tick.value, 'f', decimals);
}

QString unitCaption(RulerUnit unit) {
    switch (unit) {
        case RulerUnit::Milliseconds:
            return "ms";
        case RulerUnit::Samples:
            // TRANSLATORS: the unit of the time ruler when it counts single samples.
            return fromText(translated("samples"));
        case RulerUnit::Hertz:
            return "Hz";
    }
    return {};
}

}  // namespace

SoundView::SoundView(QWidget* parent) : QWidget(parent) {
    // Strong focus lets the keys zoom and scroll after a click or a tab, and mouse tracking
    // reports the pointed sample without a button held. The opaque attribute holds because draw
    // fills the whole rectangle first.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setMinimumSize(200, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SoundView::setSound(std::shared_ptr<const Sound> sound) {
    m_sound = std::move(sound);
    // Drops the old sound's playhead and spectrum picture, then fits the new sound from its start.
    // update is still needed when settle finds the zoom and start unchanged.
    m_playhead.reset();
    m_spectrum = {};
    m_fitted = true;
    settle(fittedSamplesPerPixel(), 0);
    update();
}

void SoundView::setMarkers(std::vector<Marker> markers) {
    m_markers = std::move(markers);
    update();
}

void SoundView::setProgress(std::optional<double> fraction) {
    m_progress = fraction;
    update();
}

void SoundView::setPlayhead(std::optional<std::int64_t> sample) {
    // No repaint happens when the playhead stands where it already was.
    if (sample == m_playhead) return;
    m_playhead = sample;
    update();
}

void SoundView::setMode(ViewMode mode) {
    m_mode = mode;
    update();
}

double SoundView::fittedSamplesPerPixel() const {
    const double length = m_sound ? static_cast<double>(m_sound->length()) : 0;
    // 600,000 samples over 600 pixels gives 1,000 samples a pixel. A width of 0 counts as 1.
    return std::max(length / std::max(1, width()), kClosestSamplesPerPixel);
}

std::int64_t SoundView::lastFirstSample() const {
    if (!m_sound) return 0;
    // The last start that still fills the view: a 10,000-sample sound shown 500 pixels wide at 4
    // samples a pixel can start at most at 8,000. The start is 0 when the sound is shorter than
    // the view.
    const auto shown = static_cast<std::int64_t>(std::floor(width() * m_samplesPerPixel));
    return std::max<std::int64_t>(0, m_sound->length() - shown);
}

void SoundView::settle(double samplesPerPixel, std::int64_t firstSample) {
    const double before = m_samplesPerPixel;
    const std::int64_t firstBefore = m_firstSample;
    // The zoom is clamped first, since lastFirstSample depends on it.
    m_samplesPerPixel =
        std::clamp(samplesPerPixel, kClosestSamplesPerPixel, fittedSamplesPerPixel());
    // The view counts as fitted whenever the zoom reaches the fitted one, however it got there.
    m_fitted = m_samplesPerPixel >= fittedSamplesPerPixel();
    m_firstSample = std::clamp<std::int64_t>(firstSample, 0, lastFirstSample());
    // Repaints and notifies only on a real change, so repeated calls with the same values stay
    // quiet.
    if (before != m_samplesPerPixel || firstBefore != m_firstSample) {
        update();
        emit viewChanged();
    }
}

void SoundView::zoomBy(double factor, double anchor) {
    // Keeps the sample under pixel `anchor` in place. From start 1,000 at 10 samples a pixel,
    // anchor 100 is sample 2,000; zooming by 2 to 5 samples a pixel moves the start to 1,500.
    const double anchorSample = m_firstSample + anchor * m_samplesPerPixel;
    // The zoom is clamped here as well, so the start is worked out from the zoom settle will keep,
    // and at a zoom limit the anchor still stays put.
    const double closer =
        std::clamp(m_samplesPerPixel / factor, kClosestSamplesPerPixel, fittedSamplesPerPixel());
    settle(closer, std::llround(anchorSample - anchor * closer));
}

void SoundView::zoomIn() {
    const double anchor =
        m_playhead ? std::clamp(pixelOf(*m_playhead), 0.0, width() * 1.0) : width() / 2.0;
    zoomBy(2, anchor);
}

void SoundView::zoomOut() {
    zoomBy(0.5, width() / 2.0);
}

void SoundView::fit() {
    settle(fittedSamplesPerPixel(), 0);
}

void SoundView::scrollTo(std::int64_t sample) {
    settle(m_samplesPerPixel, sample);
}

int SoundView::rulerHeight() const {
    return fontMetrics().height() + 8;
}

int SoundView::waveTop() const {
    return rulerHeight() + kMargin;
}

int SoundView::silenceRow() const {
    // The row of level 0, halfway between the waveform's top and the bottom margin.
    return (waveTop() + height() - 1 - kMargin) / 2;
}

int SoundView::levelRow(int level) const {
    const int fullScale = m_sound ? m_sound->fullScale() : 128;
    const double halfHeight = silenceRow() - waveTop();
    // Full scale lands on waveTop, and 128 is used as full scale without a sound. With waveTop 24
    // and height 224, silenceRow is 121 and halfHeight 97, so level 64 of 128 is row 72.
    return silenceRow() - static_cast<int>(std::lround(level * halfHeight / fullScale));
}

double SoundView::pixelOf(double sample) const {
    return (sample - static_cast<double>(m_firstSample)) / m_samplesPerPixel;
}

QImage SoundView::picture() const {
    // In the screen's own pixels, as sharp as the view shows.
    const qreal scale = devicePixelRatioF();
    // The image has the screen's pixels, while the painter draws in the widget's own coordinates
    // through the device pixel ratio. No focus frame goes into it.
    QImage image(size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    draw(painter, false);
    return image;
}

void SoundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, hasFocus());
}

void SoundView::draw(QPainter& painter, bool withFocus) const {
    // The drawing order matters: background, then wave or spectrum, markers and playhead over
    // them, the ruler over the top rows, the progress box, and the focus frame last.
    const QColor background = palette().color(QPalette::Base);
    painter.fillRect(rect(), background);
    if (m_sound) {
        if (m_mode == ViewMode::Spectrum) {
            drawSpectrum(painter);
        } else {
            painter.setPen(silenceColor(background));
            painter.drawLine(0, silenceRow(), width(), silenceRow());
            if (m_samplesPerPixel <= kSampleStepZoom) {
                drawSamples(painter);
            } else {
                drawWaveform(painter);
            }
        }
        drawMarkers(painter);
        drawPlayhead(painter);
    }
    drawRuler(painter);
    drawProgress(painter);
    if (withFocus) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void SoundView::drawRuler(QPainter& painter) const {
    const int rowHeight = rulerHeight();
    painter.fillRect(0, 0, width(), rowHeight, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(0, rowHeight - 1, width(), rowHeight - 1);
    if (!m_sound) return;
    const Ticks ticks = timeTicks(static_cast<double>(m_firstSample), m_samplesPerPixel, width(),
                                  m_sound->sampleRate(), kLeastTickSpacing);
    const QFontMetrics metrics = fontMetrics();
    // The unit at the right end; a tick's label that would run into it is left out.
    const QString unit = unitCaption(ticks.unit);
    // The unit sits 4 pixels from the right edge, and a label must end 6 pixels short of it to be
    // drawn.
    const int unitLeft = width() - metrics.horizontalAdvance(unit) - 4;
    painter.drawText(unitLeft, metrics.ascent() + 2, unit);
    for (const Tick& tick : ticks.marks) {
        const int x = static_cast<int>(std::lround(tick.pixel));
        painter.drawLine(x, rowHeight - 6, x, rowHeight - 1);
        const QString label = tickLabel(tick, ticks.decimals);
        if (x + 3 + metrics.horizontalAdvance(label) + 6 <= unitLeft) {
            painter.drawText(x + 3, metrics.ascent() + 2, label);
        }
    }
}

void SoundView::drawWaveform(QPainter& painter) const {
    auto columns =
        m_sound->columns(m_firstSample, m_samplesPerPixel, static_cast<std::size_t>(width()));
    if (!columns) {
        painter.drawText(rect().adjusted(8, rulerHeight(), -8, 0), Qt::AlignCenter,
                         fromText(translated("Cannot read the sound.")));
        return;
    }
    painter.setPen(waveColor(palette().color(QPalette::Base)));
    std::optional<std::pair<int, int>> previous;  // the rows the column before covered
    for (std::size_t x = 0; x < columns->size(); ++x) {
        const Column& column = (*columns)[x];
        // A column without samples breaks the line.
        if (!column.hasSamples) {
            previous.reset();
            continue;
        }
        // Rows grow downward, so the maximum gives the top row.
        int top = levelRow(column.maximum);
        int bottom = levelRow(column.minimum);
        // Joined to the column before, so that a steep wave stays one line.
        if (previous) {
            top = std::min(top, previous->second);
            bottom = std::max(bottom, previous->first);
        }
        painter.drawLine(static_cast<int>(x), top, static_cast<int>(x), bottom);
        // The rows before joining are kept, so one steep join does not spread into the next
        // column.
        previous = {levelRow(column.maximum), levelRow(column.minimum)};
    }
}

void SoundView::drawSamples(QPainter& painter) const {
    // Reads enough samples to pass the right edge, plus one for the sample the edge cuts. At
    // kSampleStepZoom samples a pixel or fewer, each sample is at least 4 pixels wide.
    const auto count = static_cast<std::size_t>(std::ceil(width() * m_samplesPerPixel)) + 1;
    auto levels = m_sound->samples(m_firstSample, count);
    if (!levels) return;
    const QColor color = waveColor(palette().color(QPalette::Base));
    painter.setPen(color);
    const double step = 1 / m_samplesPerPixel;  // pixels a sample
    std::optional<int> previousRow;
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const double left = i * step;
        const int row = levelRow((*levels)[i]);
        const int x0 = static_cast<int>(std::lround(left));
        const int x1 = static_cast<int>(std::lround(left + step));
        // Each sample is a level line from its left edge to the next sample's, joined to the one
        // before by a vertical line.
        if (previousRow) painter.drawLine(x0, *previousRow, x0, row);
        painter.drawLine(x0, row, x1, row);
        previousRow = row;
    }
    // A dot on each sample's level, where there is room for one.
    if (step >= 6) {
        painter.setBrush(color);
        // At 12 pixels a sample the radius is 2, and from 18 pixels on it stays at 3.
        const double radius = std::min(3.0, step / 6);
        for (std::size_t i = 0; i < levels->size(); ++i) {
            painter.drawEllipse(QPointF(i * step + step / 2, levelRow((*levels)[i])), radius,
                                radius);
        }
        painter.setBrush(Qt::NoBrush);
    }
}

void SoundView::drawSpectrum(QPainter& painter) const {
    const int top = rulerHeight();
    const QSize area(width(), height() - top);
    if (area.width() <= 0 || area.height() <= 0) return;
    // The cache key is the sound, start, zoom and area, and any change to these rebuilds the
    // picture.
    if (m_spectrum.sound != m_sound.get() || m_spectrum.firstSample != m_firstSample ||
        m_spectrum.samplesPerPixel != m_samplesPerPixel || m_spectrum.size != area) {
        // The key is stored before the transform runs. When reading fails the image stays null,
        // and the same view then shows the message on every paint without reading again.
        m_spectrum = {m_sound.get(), m_firstSample, m_samplesPerPixel, area, {}};
        auto spectrum = spectrogram(*m_sound, m_firstSample, m_samplesPerPixel,
                                    static_cast<std::size_t>(area.width()),
                                    transformSizeFor(m_sound->sampleRate()));
        if (spectrum) {
            // The picture reaches up to half the sample rate, the highest frequency the transform
            // gives.
            m_spectrum.image = spectrumImage(*spectrum, area, m_sound->sampleRate() / 2.0);
        }
    }
    if (m_spectrum.image.isNull()) {
        painter.drawText(rect().adjusted(8, top, -8, 0), Qt::AlignCenter,
                         fromText(translated("Cannot read the sound.")));
        return;
    }
    painter.drawImage(0, top, m_spectrum.image);
    // The frequency axis at the left edge, its labels on a backing that keeps them legible.
    const Ticks ticks =
        frequencyTicks(m_sound->sampleRate() / 2.0, area.height(), kLeastFrequencySpacing);
    const QFontMetrics metrics = fontMetrics();
    for (const Tick& tick : ticks.marks) {
        const int y = top + static_cast<int>(std::lround(tick.pixel));
        // The 0 Hz tick is labelled without the unit.
        const QString label = tickLabel(tick, ticks.decimals) + (tick.value == 0 ? "" : " Hz");
        // Labels are kept inside the area below the ruler, so the bottom and top labels do not run
        // out of it.
        const int labelTop = std::clamp(y - metrics.height() / 2, top, height() - metrics.height());
        painter.fillRect(0, labelTop, metrics.horizontalAdvance(label) + 10, metrics.height(),
                         QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawLine(0, y, 4, y);
        painter.drawText(7, labelTop + metrics.ascent(), label);
    }
}

void SoundView::drawMarkers(QPainter& painter) const {
    const QColor color = markerColor(palette().color(QPalette::Base));
    QPen pen(color, 1, Qt::DashLine);
    const QFontMetrics metrics = fontMetrics();
    // A caption that would run into the one before it goes a row lower.
    int lastRight = INT_MIN;
    int row = 0;
    for (const Marker& marker : m_markers) {
        const double x = pixelOf(marker.sample);
        // Markers within a pixel beyond either edge are still drawn.
        if (x < -1 || x > width() + 1) continue;
        const int column = static_cast<int>(std::lround(x));
        painter.setPen(pen);
        painter.drawLine(column, rulerHeight(), column, height());
        // A caption that starts left of the previous one's end goes a row lower, wrapping after
        // three rows; otherwise it returns to the first row. lastRight starts at INT_MIN, so the
        // first marker takes row 0.
        row = column + 2 < lastRight ? (row + 1) % 3 : 0;
        const QRect label(column + 2, rulerHeight() + 2 + row * metrics.height(),
                          metrics.horizontalAdvance(marker.caption) + 4, metrics.height());
        lastRight = label.right() + 2;
        painter.fillRect(label, palette().color(QPalette::Base));
        painter.setPen(color);
        painter.drawText(label.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         marker.caption);
    }
}

void SoundView::drawPlayhead(QPainter& painter) const {
    if (!m_playhead) return;
    const double x = pixelOf(static_cast<double>(*m_playhead));
    // Only a playhead within the view is drawn, and its line crosses the ruler too.
    if (x < 0 || x > width()) return;
    painter.setPen(QPen(playheadColor(palette().color(QPalette::Base)), 2));
    const int column = static_cast<int>(std::lround(x));
    painter.drawLine(column, 0, column, height());
}

void SoundView::drawProgress(QPainter& painter) const {
    if (!m_progress) return;
    // Rounded down, so 100 % shows only at a fraction of 1: 0.999 reads as 99 %.
    const int percent = static_cast<int>(std::floor(*m_progress * 100));
    // TRANSLATORS: shown in the sound view while a sound is read; %1 is a percentage.
    const QString caption = fromText(translated("Reading the sound… %1 %", percent));
    const QFontMetrics metrics = fontMetrics();
    const QRect box(width() / 2 - 120, height() / 2 - metrics.height(), 240,
                    metrics.height() * 2 + 8);
    painter.fillRect(box, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box.adjusted(0, 2, 0, -metrics.height() - 4), Qt::AlignCenter, caption);
    const QRect bar(box.left() + 8, box.bottom() - metrics.height() + 2, box.width() - 16,
                    metrics.height() - 8);
    painter.drawRect(bar);
    // The fill is clamped to the bar whatever fraction comes in.
    painter.fillRect(bar.left() + 1, bar.top() + 1,
                     static_cast<int>((bar.width() - 1) * std::clamp(*m_progress, 0.0, 1.0)),
                     bar.height() - 1, palette().color(QPalette::Highlight));
}

void SoundView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A fitted view refits to the new width; otherwise the zoom stays and settle clamps the start
    // again for the new width.
    settle(m_fitted ? fittedSamplesPerPixel() : m_samplesPerPixel, m_firstSample);
}

void SoundView::keyPressEvent(QKeyEvent* event) {
    // shown is the number of samples in view, at least 1. The arrow keys move a tenth of it (at
    // least one sample) and the Page keys a whole view.
    const auto shown = static_cast<std::int64_t>(std::max(1.0, width() * m_samplesPerPixel));
    const auto nudge = std::max<std::int64_t>(1, shown / 10);
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomIn();
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            zoomOut();
            break;
        case Qt::Key_Left:
            scrollTo(m_firstSample - nudge);
            break;
        case Qt::Key_Right:
            scrollTo(m_firstSample + nudge);
            break;
        case Qt::Key_PageUp:
            scrollTo(m_firstSample - shown);
            break;
        case Qt::Key_PageDown:
            scrollTo(m_firstSample + shown);
            break;
        case Qt::Key_Home:
            scrollTo(0);
            break;
        case Qt::Key_End:
            scrollTo(lastFirstSample());
            break;
        default:
            // Other keys go to QWidget without being accepted here, so a parent may take them.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void SoundView::wheelEvent(QWheelEvent* event) {
    const QPoint turn = event->angleDelta();
    // angleDelta gives 120 for each notch.
    if (turn.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        // A sideways turn (or Shift with the wheel) scrolls: a tenth of the view a notch.
        const int notches = turn.x() != 0 ? turn.x() : turn.y();
        // A positive turn (up or left) moves the view earlier by a tenth of its width in samples
        // for each notch.
        scrollTo(m_firstSample - std::llround(notches / 120.0 * width() * m_samplesPerPixel / 10));
    } else if (turn.y() != 0) {
        // A vertical turn zooms around the pointer: 240 units, two notches up, halves the samples
        // a pixel, and one notch zooms by the square root of 2.
        zoomBy(std::pow(2.0, turn.y() / 240.0), event->position().x());
    }
    event->accept();
}

void SoundView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        // Remembers where the drag began and the start at that moment, so each move scrolls from
        // that start.
        m_dragFrom = static_cast<int>(event->position().x());
        m_dragFirstSample = m_firstSample;
        setCursor(Qt::ClosedHandCursor);
    }
}

void SoundView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (m_dragFrom) {
        // Dragging right moves the view earlier and keeps the pressed sample under the pointer.
        scrollTo(m_dragFirstSample - std::llround((x - *m_dragFrom) * m_samplesPerPixel));
    }
    if (m_sound) {
        // The sample under the pointer, reported as nothing when it lies outside the sound.
        const auto sample =
            static_cast<std::int64_t>(std::floor(m_firstSample + x * m_samplesPerPixel));
        emit pointed(sample >= 0 && sample < m_sound->length() ? std::optional(sample)
                                                               : std::nullopt);
    }
}

void SoundView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        unsetCursor();
    }
}

void SoundView::leaveEvent(QEvent* event) {
    // Leaving the view clears the pointed sample.
    emit pointed(std::nullopt);
    QWidget::leaveEvent(event);
}

void SoundView::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted, whatever they point at.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void SoundView::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    // Every dropped URL is passed on through filesDropped as it came.
    event->acceptProposedAction();
    emit filesDropped(urls);
}

}  // namespace ksynth::view
