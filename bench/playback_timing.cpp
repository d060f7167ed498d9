// Plays the initial pattern forwards at tempo 180 on the real step timer with a player that
// records when each sound starts, and prints how far each onset lies from its due time.
// Onsets should land within 2 ms of their due times, with no drift over the pattern. Then plays
// it looped for several rounds without a break and compares the seams (the first step of each
// next round) with the other onsets: a seam should be as exact as any other onset.

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/SoundPlayer.h"
#include "sequencer/SequencerWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimingPlayer final : public ksynth::SoundPlayer {
public:
    void play(const std::string& path) override {
        if (path.empty()) return;  // Stop: no onset
        onsets.push_back(Clock::now());
        names.push_back(path);
        if (path.ends_with("null.dat") && onFinished) onFinished();
        if (onPlayed) onPlayed();
    }
    // The sequencer plays files only; a stream would count as an onset all the same.
    void playStream(std::shared_ptr<const ksynth::PcmStream>) override {
        onsets.push_back(Clock::now());
        names.emplace_back("(stream)");
    }
    std::size_t deviceBufferFrames(std::int32_t) const override { return 512; }
    ksynth::PlayedPosition playedPosition() const override { return {}; }
    std::vector<Clock::time_point> onsets;
    std::vector<std::string> names;
    std::function<void()> onFinished;
    std::function<void()> onPlayed;
};

// Due times from the designed intervals at tempo 180: lengths 8 give 333 ms, 16 give 667.
constexpr int kIntervals[] = {333, 333, 333, 333, 667, 667, 333, 333, 333, 333, 667};

// Playback neither opens documents nor asks anything; these only satisfy the window.
class NoShell final : public ksynth::Shell {
public:
    bool open(QWidget*, const QString&) override { return true; }
};

class NoDialogs final : public ksynth::Dialogs {
public:
    void showMessage(QWidget*, const QString& text, const QString&) override {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
    }
    bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, bool,
                                        const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// The worst deviations of the looped play's seams (step 0 of each next round) and of its other
// onsets, in ms.
struct SeamFigures {
    double worstSeam = 0;
    double worstOther = 0;
};

// Plays the pattern looped for `loopedRounds` rounds and one more seam, then Stop, and prints
// each onset's deviation from its due time.
SeamFigures measureLoopSeam(ksynth::SequencerWindow& window, TimingPlayer& player,
                            std::size_t loopedRounds) {
    // Looped: the rounds follow each other with the last step's interval between them.
    window.findChild<QAction*>("Loop")->setChecked(true);
    const std::size_t steps = std::size(kIntervals);
    player.onsets.clear();
    player.names.clear();
    player.onFinished = nullptr;
    QEventLoop looped;
    // One onset past the last round's steps: the seam into a round that Stop then ends.
    player.onPlayed = [&] {
        if (player.onsets.size() == loopedRounds * steps + 1) {
            QTimer::singleShot(0, &looped, [&] {
                window.stopPlaying();
                looped.quit();
            });
        }
    };
    QTimer::singleShot(50, &window, &ksynth::SequencerWindow::playForwards);
    looped.exec();
    player.onPlayed = nullptr;

    std::printf("looped, %zu rounds\n step  due ms   actual ms   deviation ms\n", loopedRounds);
    SeamFigures figures;
    double& worstSeam = figures.worstSeam;
    double& worstOther = figures.worstOther;
    double due = 0;
    for (std::size_t k = 0; k < player.onsets.size(); ++k) {
        const double actual =
            std::chrono::duration<double, std::milli>(player.onsets[k] - player.onsets.front())
                .count();
        const double deviation = actual - due;
        const bool seam = k > 0 && k % steps == 0;
        (seam ? worstSeam : worstOther) =
            std::max(seam ? worstSeam : worstOther, std::abs(deviation));
        std::printf(" %4zu %8.0f %11.3f %+14.3f%s\n", k, due, actual, deviation,
                    seam ? "  (seam: step 0 of the next round)" : "");
        due += kIntervals[k % steps];
    }
    std::printf(
        "worst seam deviation: %.3f ms, worst other onset: %.3f ms (target: the seam "
        "within 2 ms, as the others)\n",
        worstSeam, worstOther);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    TimingPlayer player;
    NoShell shell;
    NoDialogs dialogs;
    ksynth::SequencerWindow window(
        ksynth::SequencerWindow::Services{
            player, shell, dialogs, "/tmp/", ksynth::runPendingMessages, {}},
        nullptr);

    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const auto& intervals = kIntervals;
    double worst = 0;
    for (int round = 0; round < rounds; ++round) {
        player.onsets.clear();
        player.names.clear();
        QEventLoop loop;
        player.onFinished = [&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); };
        QTimer::singleShot(50, &window, &ksynth::SequencerWindow::playForwards);
        loop.exec();

        std::printf("round %d\n step  due ms   actual ms   deviation ms\n", round + 1);
        const Clock::time_point start = player.onsets.front();
        double due = 0;
        for (std::size_t k = 0; k < player.onsets.size(); ++k) {
            const double actual =
                std::chrono::duration<double, std::milli>(player.onsets[k] - start).count();
            const double deviation = actual - due;
            worst = std::max(worst, std::abs(deviation));
            std::printf(" %4zu %8.0f %11.3f %+14.3f%s\n", k, due, actual, deviation,
                        k + 1 == player.onsets.size() ? "  (null.dat)" : "");
            if (k < std::size(intervals)) due += intervals[k];
        }
        std::printf(" total: %.3f ms for a designed %.0f ms\n\n",
                    std::chrono::duration<double, std::milli>(player.onsets.back() - start).count(),
                    due);
    }
    std::printf("worst deviation: %.3f ms (target: within 2 ms)\n\n", worst);

    const SeamFigures seam =
        measureLoopSeam(window, player, static_cast<std::size_t>(std::max(rounds, 2)));
    return worst <= 2.0 && seam.worstSeam <= 2.0 && seam.worstOther <= 2.0 ? 0 : 1;
}
