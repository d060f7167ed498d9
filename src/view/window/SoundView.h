#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "view/Sound.h"

namespace ksynth::view {

// A line across the waveform at a sample, with a caption: where an envelope stage or a step of
// a render starts.
struct Marker {
    double sample = 0;
    QString caption;
};

enum class ViewMode { Waveform, Spectrum };

// The picture of a sound: its waveform (each pixel column the least and greatest level of its
// samples; zoomed in to kSampleStepZoom, each sample as a step with a dot) or its spectrogram
// (time across, frequency up), under a time ruler, with the silence line, the markers and the
// playhead. It zooms and scrolls by itself (wheel, keys, drag) and tells of each change; it is a
// Tab stop. Files dropped on it are handed on.
class SoundView final : public QWidget {
    Q_OBJECT
public:
    // The closest zoom: pixels a sample at most.
    static constexpr double kClosestSamplesPerPixel = 1.0 / 64;

    explicit SoundView(QWidget* parent = nullptr);

    // Shows `sound` (none: an empty view) whole, fitted to the width.
    void setSound(std::shared_ptr<const Sound> sound);
    const std::shared_ptr<const Sound>& sound() const { return m_sound; }
    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return m_markers; }
    // While a sound is being read: the fraction read (0..1); nothing once it is done.
    void setProgress(std::optional<double> fraction);
    std::optional<double> progress() const { return m_progress; }
    // The sample the sound device is at, drawn as the playhead; nothing hides it.
    void setPlayhead(std::optional<std::int64_t> sample);
    std::optional<std::int64_t> playhead() const { return m_playhead; }
    void setMode(ViewMode mode);
    ViewMode mode() const { return m_mode; }

    // The view: pixel column 0 starts at firstSample(), each column samplesPerPixel() wide.
    std::int64_t firstSample() const { return m_firstSample; }
    double samplesPerPixel() const { return m_samplesPerPixel; }
    // The zoom at which the whole sound fills the width.
    double fittedSamplesPerPixel() const;
    // The first sample of the view at the end of the sound.
    std::int64_t lastFirstSample() const;
    // Zooms by `factor` (above 1: closer) keeping the sample under pixel `anchor` where it is,
    // within the closest zoom and the fitted one.
    void zoomBy(double factor, double anchor);
    void zoomIn();
    void zoomOut();
    void fit();
    // Scrolls so that column 0 shows `sample`, kept within the sound.
    void scrollTo(std::int64_t sample);

    // The waveform's height from the silence line to full scale, and the row of a level.
    int waveTop() const;
    int silenceRow() const;
    int levelRow(int level) const;
    // What the view shows, in the screen's pixels (its size times the device pixel ratio),
    // without the mark of the focus.
    QImage picture() const;

signals:
    // The zoom or the scroll position changed.
    void viewChanged();
    // The pointer lies over the sound: the sample under it and its level; nothing when it left.
    void pointed(std::optional<std::int64_t> sample);
    void filesDropped(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void draw(QPainter& painter, bool withFocus) const;
    void drawRuler(QPainter& painter) const;
    void drawWaveform(QPainter& painter) const;
    void drawSamples(QPainter& painter) const;
    void drawSpectrum(QPainter& painter) const;
    void drawMarkers(QPainter& painter) const;
    void drawPlayhead(QPainter& painter) const;
    void drawProgress(QPainter& painter) const;
    int rulerHeight() const;
    double pixelOf(double sample) const;
    // Keeps the zoom and the scroll position within the sound; tells of a change.
    void settle(double samplesPerPixel, std::int64_t firstSample);

    std::shared_ptr<const Sound> m_sound;
    std::vector<Marker> m_markers;
    std::optional<double> m_progress;
    std::optional<std::int64_t> m_playhead;
    ViewMode m_mode = ViewMode::Waveform;
    std::int64_t m_firstSample = 0;
    double m_samplesPerPixel = 1;
    bool m_fitted = true;           // the view follows the width as it changes
    std::optional<int> m_dragFrom;  // pixel where a drag started
    std::int64_t m_dragFirstSample = 0;
    // The spectrogram drawn last, kept while the view stays as it is.
    struct SpectrumPicture {
        const Sound* sound = nullptr;
        std::int64_t firstSample = 0;
        double samplesPerPixel = 0;
        QSize size;
        QImage image;
    };
    mutable SpectrumPicture m_spectrum;
};

}  // namespace ksynth::view
