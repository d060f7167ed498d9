/*
 * The window that shows one sound in a SoundView, with a horizontal scroll bar and a description
 * line below it, and that reads each sound on a background thread. A tone from the synthesizer, a
 * render with its step lengths, or a dropped file each becomes a Shown with a new serial.
 * startReading raises m_generation and starts a std::jthread that opens the sound, first writing a
 * tone into a scratch WAV. Progress and the result are posted back to the window's thread, where
 * finishOpening drops any result whose generation is no longer current. Once a sound is shown, the
 * scroll bar mirrors the view's zoom and scroll, the pointer's sample feeds the description, and a
 * timer moves the playhead. Tones and renders start reading at once only while the window is
 * visible; otherwise they wait in m_lastTone and m_lastRender until openFrom.
 */
#include "view/window/SoundViewWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <climits>
#include <cmath>

#include "platform/Controls.h"
#include "platform/FileSystem.h"
#include "platform/Placement.h"
#include "platform/Temporaries.h"
#include "text/Translation.h"
#include "wav/WavFile.h"

namespace ksynth::view {
namespace {

using text::translated;

QString fromText(const std::string& text) {
    return QString::fromStdString(text);
}

// A number with `decimals` digits after the point, whatever the locale.
std::string decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals).toStdString();
}

// The canonical 44-byte header of an 8-bit mono PCM file of `count` samples at `rate`.
std::array<std::uint8_t, kCanonicalHeaderSize> canonicalHeader(std::uint32_t rate,
                                                               std::uint32_t count) {
    // Only the fixed parts of the header are spelled out here; the zeros left in the array are
    // filled by the writes below, with the size fields set by setWavSizes from `count`.
    std::array<std::uint8_t, kCanonicalHeaderSize> header{'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                                          'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                                          16,  0,   0,   0,   1,   0,   1,   0};
    // Offset 24 holds the sample rate and offset 28 the byte rate. With one 8-bit channel a frame
    // is one byte, so both take `rate`: 22050 Hz gives 22050 at each offset.
    writeLittleEndian32(header, 24, rate);
    writeLittleEndian32(header, 28, rate);  // bytes a second
    header[32] = 1;                         // bytes a frame
    header[34] = 8;                         // bits a sample
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    setWavSizes(header, count);
    return header;
}

// Makes the tone of `parameters` into a temporary WAV file in `folder`.
Result<std::filesystem::path> writeScratchTone(const ToneParameters& parameters,
                                               const std::filesystem::path& folder) {
    // The parameters are checked before synthesizeTone runs, and toneParameterProblem's text
    // becomes the error.
    if (auto problem = toneParameterProblem(parameters)) return Error{*problem};
    const std::vector<std::uint8_t> samples = synthesizeTone(parameters);
    files::TemporaryFile scratch = files::createTemporaryFile(folder);
    // A negative descriptor means no temporary file was made, so there is nothing to remove.
    if (scratch.fd.get() < 0) {
        return Error{
            translated("Cannot write a temporary file in %1.", files::displayPath(folder))};
    }
    // Each sample is one byte, so samples.size() is both the sample count and the data's byte
    // count.
    const auto header = canonicalHeader(static_cast<std::uint32_t>(parameters.SampleRate),
                                        static_cast<std::uint32_t>(samples.size()));
    // On failure the partly written file is removed, so only a complete scratch WAV is ever
    // returned.
    if (Status written = writeWavFile(scratch.path, header, samples); !written) {
        files::removeTemporary(scratch.path);
        return written.error();
    }
    return scratch.path;
}

// Opens the WAV file at `path`, or, when `path` is empty, the tone of `tone` written into a
// temporary file in `scratchFolder` for the moment it takes to open it.
Result<std::optional<Sound>> readSound(const std::filesystem::path& path,
                                       const ToneParameters& tone,
                                       const std::filesystem::path& scratchFolder,
                                       const Progress& progress, std::stop_token stop) {
    // A given path wins: `tone` is then ignored and nothing is written to the scratch folder.
    if (!path.empty()) return openSound(path, progress, std::move(stop));
    auto written = writeScratchTone(tone, scratchFolder);
    if (!written) return written.error();
    auto opened = openSound(*written, progress, std::move(stop));
    // The sound keeps the file open: its name may go.
    files::removeTemporary(*written);
    // An error from openSound is returned only after the removal, so a failed open leaves no
    // scratch file behind either.
    return opened;
}

}  // namespace

// The view takes all the extra height (stretch 1) above the scroll bar and the label. The scroll
// bar and the view drive each other. The bar's value times m_scrollScale is the sample to scroll
// to, and viewChanged sets the bar back; the QSignalBlocker in refreshScrollBar stops that loop
// after one turn.
SoundViewWindow::SoundViewWindow(Services services, QWidget* owner)
    : QMainWindow(owner, Qt::Window), m_services(std::move(services)) {
    setObjectName("SoundViewWindow");
    setFont(designFont("MS UI Gothic", 9));
    auto* client = named(new QWidget(this), "client");
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = named(new SoundView(client), "SoundView");
    m_scrollBar = named(new QScrollBar(Qt::Horizontal, client), "SoundScroll");
    m_descriptionLabel = named(new QLabel(client), "SoundDescription");
    m_descriptionLabel->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_scrollBar);
    layout->addWidget(m_descriptionLabel);
    setCentralWidget(client);
    buildMenus();
    // The timer calls refreshPlayhead every kPlayheadInterval; only followPlayback starts it.
    m_playheadTimer = new QTimer(this);
    m_playheadTimer->setInterval(kPlayheadInterval);
    connect(m_playheadTimer, &QTimer::timeout, this, &SoundViewWindow::refreshPlayhead);
    connect(m_view, &SoundView::viewChanged, this, &SoundViewWindow::refreshScrollBar);
    connect(m_scrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { m_view->scrollTo(value * m_scrollScale); });
    connect(m_view, &SoundView::pointed, this, [this](std::optional<std::int64_t> sample) {
        m_pointedSample = sample;
        describe();
    });
    // Only the first dropped file is opened.
    connect(m_view, &SoundView::filesDropped, this,
            [this](const QList<QUrl>& urls) { openFile(localFilePath(urls.front())); });
    resize(640, 320);
    // With nothing shown yet, this sets the plain title and the "No sound is shown" description.
    showTexts();
}

SoundViewWindow::~SoundViewWindow() = default;

void SoundViewWindow::buildMenus() {
    QMenu* fileMenu = named(menuBar()->addMenu("File"), "File");
    QAction* saveItem = named(fileMenu->addAction("Save picture…"), "SavePicture");
    saveItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveItem, &QAction::triggered, this, &SoundViewWindow::savePicture);
    QAction* closeItem = named(fileMenu->addAction("Close"), "Close");
    closeItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeItem, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = named(menuBar()->addMenu("View"), "View");
    // The group makes the two mode items exclusive: checking one unchecks the other.
    auto* modes = new QActionGroup(this);
    m_waveformItem = named(viewMenu->addAction("Waveform"), "Waveform");
    m_waveformItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    m_spectrumItem = named(viewMenu->addAction("Spectrum"), "Spectrum");
    m_spectrumItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    for (QAction* item : {m_waveformItem, m_spectrumItem}) {
        item->setCheckable(true);
        modes->addAction(item);
        // Both handlers read m_spectrumItem's state rather than which item fired, so either item
        // leads to the same mode.
        connect(item, &QAction::triggered, this, [this] {
            m_view->setMode(m_spectrumItem->isChecked() ? ViewMode::Spectrum : ViewMode::Waveform);
            showTexts();
        });
    }
    // Waveform is checked to match the view's starting mode.
    m_waveformItem->setChecked(true);
    viewMenu->addSeparator();
    QAction* zoomInItem = named(viewMenu->addAction("Zoom in"), "ZoomIn");
    // Ctrl+= as well: on many keyboards + is Shift and =.
    zoomInItem->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomInItem, &QAction::triggered, m_view, &SoundView::zoomIn);
    QAction* zoomOutItem = named(viewMenu->addAction("Zoom out"), "ZoomOut");
    zoomOutItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(zoomOutItem, &QAction::triggered, m_view, &SoundView::zoomOut);
    QAction* fitItem = named(viewMenu->addAction("Fit"), "Fit");
    fitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(fitItem, &QAction::triggered, m_view, &SoundView::fit);
}

// Only renders and files with a path put a file name in the title; tones never do.
void SoundViewWindow::showTexts() {
    QString title = fromText(translated("Sound view"));
    if (m_shown && !m_shown->path.empty() && m_shown->kind != Shown::Kind::Tone) {
        title += " - " + QString::fromStdString(m_shown->path.filename().string());
    }
    setWindowTitle(title);
    setAccessibleTexts(m_scrollBar, translated("Position in the sound"),
                       translated("Scrolls the view through the sound"));
    // Markers are rebuilt here so that their captions follow a language change as well.
    if (m_shown) m_view->setMarkers(markersOf(*m_shown));
    describe();
}

// The summary (length, peak, rate and bits) serves as the view's accessible description. The
// visible line is replaced by the pointer's sample and level while the pointer lies over the
// sound. For example, 44100 samples at 22050 Hz give "2.000 s", and a peak of 96 against a full
// scale of 128 gives "75.0".
void SoundViewWindow::describe() {
    const std::shared_ptr<const Sound>& sound = m_view->sound();
    std::string description;
    if (sound) {
        const double rate = sound->sampleRate();
        // TRANSLATORS: the sound view's description of the sound it shows: %1 its length in
        // seconds, %2 its peak level in percent of full scale, %3 its sample rate in Hz, %4 its
        // bits per sample.
        description = translated("%1 s long, peak level %2 %, %3 Hz, %4-bit",
                                 decimal(static_cast<double>(sound->length()) / rate, 3),
                                 decimal(100.0 * sound->peak() / sound->fullScale(), 1),
                                 sound->sampleRate(), sound->bitsPerSample());
    } else {
        description = translated(
            "No sound is shown. Make a tone, render a pattern or drop a WAV "
            "file here.");
    }
    // The accessible name follows the mode, while the description stays the whole summary even
    // when the label shows the pointer line.
    const bool spectrum = m_view->mode() == ViewMode::Spectrum;
    setAccessibleTexts(
        m_view,
        spectrum ? translated("Spectrum of the sound") : translated("Waveform of the sound"),
        description);
    std::string line = description;
    if (sound && m_pointedSample) {
        // One sample is read at the pointer; a failed or empty read leaves the summary on the
        // label.
        auto level = sound->samples(*m_pointedSample, 1);
        if (level && !level->empty()) {
            // TRANSLATORS: where the pointer is over the sound: %1 a sample's number, %2 its time
            // in ms, %3 its level (0 is silence).
            const std::string time = decimal(*m_pointedSample * 1000.0 / sound->sampleRate(), 2);
            // The level is signed about silence, so adding 128 gives an 8-bit file's unsigned
            // byte: level -128 is byte 0, and level 127 is byte 255.
            const int value = level->front();
            // An 8-bit sample's byte too, as the file holds it (128 is silence).
            line = sound->bitsPerSample() == 8
                       ? translated("Sample %1 at %2 ms: level %3, byte %4", *m_pointedSample, time,
                                    value, value + 128)
                       : translated("Sample %1 at %2 ms: level %3", *m_pointedSample, time, value);
        }
    }
    m_descriptionLabel->setText(fromText(line));
}

// Tone markers appear only when the parameters pass toneParameterProblem, so envelopeStages never
// sees rejected ones. A render gets one marker per step of positive length, at stepStart and
// captioned with its 1-based number. Skipped steps keep their number: lengths {100, 0, 50} give
// markers "1" and "3". Other kinds get no markers.
std::vector<Marker> SoundViewWindow::markersOf(const Shown& shown) const {
    std::vector<Marker> markers;
    if (shown.kind == Shown::Kind::Tone && !toneParameterProblem(shown.tone)) {
        const EnvelopeStages stages = envelopeStages(shown.tone);
        markers.push_back({0, fromText(translated("Attack"))});
        markers.push_back({stages.attackEnd, fromText(translated("Hold"))});
        markers.push_back({stages.releaseStart, fromText(translated("Release"))});
    } else if (shown.kind == Shown::Kind::Render) {
        for (std::size_t step = 0; step < shown.playback.stepLengths.size(); ++step) {
            if (shown.playback.stepLengths[step] <= 0) continue;
            markers.push_back(
                {static_cast<double>(shown.playback.stepStart(step)), QString::number(step + 1)});
        }
    }
    return markers;
}

// refreshPlayhead calls this only for renders; if it is unset, no step is passed to
// playheadSample.
void SoundViewWindow::setSoundingStep(std::function<std::optional<StepSounding>()> soundingStep) {
    m_soundingStep = std::move(soundingStep);
}

void SoundViewWindow::openFrom(Origin origin, QWidget& caller) {
    // The window is placed beside the caller only when hidden, so an open window stays where the
    // user left it.
    if (!isVisible()) {
        move(placeBeside(caller, *this));
        show();
    }
    raise();
    activateWindow();
    // The comparison is made by serial against what is being opened, or else against what is
    // shown. Opening from the synthesizer while tone serial 5 is already opening or shown starts
    // no new reading.
    const std::optional<Shown>& last = origin == Origin::Synthesizer ? m_lastTone : m_lastRender;
    const std::optional<Shown>& current = m_opening ? m_opening : m_shown;
    if (last && (!current || current->serial != last->serial)) startReading(*last);
    describe();
}

void SoundViewWindow::showTone(const ToneParameters& parameters, const QString& wavFile) {
    Shown tone;
    tone.kind = Shown::Kind::Tone;
    tone.path = wavFile.toStdString();
    tone.tone = parameters;
    // This takes what the player reports as its sound at the moment of the request, for
    // playheadSample to use later.
    tone.playback.toneSound = m_services.player.playedPosition().sound;
    // Serials grow with every request, so the same parameters sent twice still count as a new
    // tone.
    tone.serial = ++m_serials;
    m_lastTone = tone;
    // While the window is hidden the tone is only remembered; openFrom reads it later.
    if (isVisible()) startReading(tone);
}

void SoundViewWindow::showRender(const QString& wavFile,
                                 const std::vector<std::int64_t>& stepLengths) {
    Shown render;
    render.kind = Shown::Kind::Render;
    render.path = wavFile.toStdString();
    render.playback.stepLengths = stepLengths;
    render.serial = ++m_serials;
    m_lastRender = render;
    if (isVisible()) startReading(render);
}

// A file is read at once, visible or not, and it replaces neither the last tone nor the last
// render.
void SoundViewWindow::openFile(const std::filesystem::path& path) {
    Shown file;
    file.path = path;
    file.serial = ++m_serials;
    startReading(file);
}

void SoundViewWindow::startReading(const Shown& shown) {
    // Every posted call and finishOpening compare their captured generation with this value. Any
    // later startReading or close therefore makes this reading's messages stale.
    const std::uint64_t generation = ++m_generation;
    m_opening = shown;
    // Progress 0 shows the view as reading right away, before the thread reports anything.
    m_view->setProgress(0.0);
    // Without a configured scratch folder, the system's temporary directory is used.
    const std::filesystem::path scratchFolder = m_services.scratchFolder.empty()
                                                    ? std::filesystem::temp_directory_path()
                                                    : m_services.scratchFolder;
    // Runs `handle` on the window's thread, unless a newer reading has begun meanwhile.
    auto post = [this, generation](auto handle) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, handle] {
                if (generation == m_generation) handle();
            },
            Qt::QueuedConnection);
    };
    // The older reading, if any, stops between two pieces and is joined here.
    m_reader = std::jthread([this, post, generation, shown, scratchFolder](std::stop_token stop) {
        int shownPercent = 0;
        auto progress = [&](std::int64_t done, std::int64_t length) {
            // Whole percents are used, e.g. done 3 of 8 gives 37; a zero length counts as
            // finished.
            const int percent = length > 0 ? static_cast<int>(done * 100 / length) : 100;
            // A post is made only when the whole percent changes, which keeps the queue to about a
            // hundred posts per reading.
            if (percent == shownPercent) return;
            shownPercent = percent;
            post([this, percent] { m_view->setProgress(percent / 100.0); });
        };
        auto opened = std::make_shared<Result<std::optional<Sound>>>(
            readSound(shown.path, shown.tone, scratchFolder, progress, stop));
        // finishOpening checks the generation again itself, so a result is dropped even if it
        // arrives after a newer reading began.
        post([this, generation, opened] { finishOpening(generation, opened); });
    });
}

void SoundViewWindow::finishOpening(std::uint64_t generation,
                                    const std::shared_ptr<Result<std::optional<Sound>>>& opened) {
    // The call also returns when nothing is being opened, as after closeEvent cleared m_opening.
    if (generation != m_generation || !m_opening) return;
    // m_opening is cleared before the checks below, so an error or a stop also ends the opening.
    Shown shown = *std::exchange(m_opening, std::nullopt);
    m_view->setProgress(std::nullopt);
    // On an error the message is shown and the sound shown before stays as it was.
    if (!*opened) {
        m_services.dialogs.showMessage(this, fromText(translated("Cannot show the WAV file.") +
                                                      "\n" + opened->error().message));
        return;
    }
    // An empty value means the reading was stopped; the sound shown before stays.
    if (!opened->value()) return;  // stopped
    m_view->setSound(std::make_shared<const Sound>(std::move(*opened->value())));
    m_shown = std::move(shown);
    // The pointed sample belonged to the old sound, so the pointer line is dropped until the
    // pointer moves.
    m_pointedSample.reset();
    refreshScrollBar();
    showTexts();
    followPlayback();
}

void SoundViewWindow::followPlayback() {
    if (!isVisible()) return;
    // Once the player's caller is done: the sequencer learns which step it started only then.
    QMetaObject::invokeMethod(this, &SoundViewWindow::refreshPlayhead, Qt::QueuedConnection);
    // The timer is started only if it is not running already, so repeated calls do not restart its
    // interval.
    if (!m_playheadTimer->isActive()) m_playheadTimer->start();
}

bool SoundViewWindow::followingPlayback() const {
    return m_playheadTimer->isActive();
}

void SoundViewWindow::refreshPlayhead() {
    const PlayedPosition device = m_services.player.playedPosition();
    std::optional<std::int64_t> sample;
    // Without a shown sound the playhead is hidden. Step information is passed only for renders
    // that have a soundingStep function.
    if (m_shown && m_view->sound()) {
        const std::optional<StepSounding> step =
            m_shown->kind == Shown::Kind::Render && m_soundingStep ? m_soundingStep()
                                                                   : std::nullopt;
        sample = playheadSample(m_shown->playback, device, step);
    }
    m_view->setPlayhead(sample);
    // The timer stops only when there is no playhead and the device is silent; it keeps polling
    // while anything still sounds.
    if (!sample && !device.sounding) m_playheadTimer->stop();
}

// QScrollBar takes int values, so the sample range is scaled down to fit. For example, last =
// 5,000,000,000 gives 5e9 / 2147483647 = 2, plus 1 makes a scale of 3, and a range of
// 0..1666666666; any last below INT_MAX keeps a scale of 1.
void SoundViewWindow::refreshScrollBar() {
    const std::int64_t last = m_view->lastFirstSample();
    m_scrollScale = std::max<std::int64_t>(1, last / INT_MAX + 1);
    // The blocker keeps the setValue below from emitting valueChanged and calling scrollTo in
    // return.
    const QSignalBlocker blocker(m_scrollBar);
    // The page step is the number of samples across the view's width, and the single step is a
    // tenth of that; both are scaled and kept at least 1.
    const auto shown = static_cast<std::int64_t>(m_view->width() * m_view->samplesPerPixel());
    m_scrollBar->setRange(0, static_cast<int>(last / m_scrollScale));
    m_scrollBar->setPageStep(
        static_cast<int>(std::clamp<std::int64_t>(shown / m_scrollScale, 1, INT_MAX)));
    m_scrollBar->setSingleStep(
        static_cast<int>(std::clamp<std::int64_t>(shown / 10 / m_scrollScale, 1, INT_MAX)));
    m_scrollBar->setValue(static_cast<int>(m_view->firstSample() / m_scrollScale));
}

// The PNG is encoded in memory first, so no file is touched when encoding fails. picture() is at
// the screen's pixel size and has no focus mark.
Status SoundViewWindow::writePicture(const std::filesystem::path& path) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!m_view->picture().save(&buffer, "PNG")) {
        return Error{translated("Cannot save the picture.")};
    }
    const std::span<const std::uint8_t> data(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()),
        static_cast<std::size_t>(bytes.size()));
    Status written = files::writeFileAtomically(path, {data});
    if (!written)
        return Error{translated("Cannot save the picture.") + "\n" + written.error().message};
    return written;
}

void SoundViewWindow::savePicture() {
    std::optional<QString> chosen = m_services.dialogs.saveFileName(
        this, "sound.png", {}, true, fromText(translated("PNG pictures") + " (*.png *.PNG)"));
    // A cancelled dialog or an empty name does nothing.
    if (!chosen || chosen->isEmpty()) return;
    Status written = writePicture(chosen->toStdString());
    if (!written) m_services.dialogs.showMessage(this, fromText(written.error().message));
}

void SoundViewWindow::changeEvent(QEvent* event) {
    // showTexts runs before the base handler, so the title, accessible texts, markers and
    // description all follow the new language.
    if (event->type() == QEvent::LanguageChange) showTexts();
    QMainWindow::changeEvent(event);
}

void SoundViewWindow::closeEvent(QCloseEvent* event) {
    // Closing lets go of the sound and its reading; the last tone and render stay known.
    ++m_generation;
    // Resetting the jthread asks the reading to stop and waits for it to finish.
    m_reader = {};
    m_opening.reset();
    m_shown.reset();
    m_playheadTimer->stop();
    m_view->setProgress(std::nullopt);
    m_view->setSound(nullptr);
    m_view->setMarkers({});
    // With nothing shown, this leaves the plain title and the "No sound is shown" description for
    // the next opening.
    showTexts();
    QMainWindow::closeEvent(event);
}

}  // namespace ksynth::view
