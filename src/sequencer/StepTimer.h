#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ksynth {

// The sequencer's step timer. While it is enabled and its interval (ms) is above 0 it ticks
// once per interval; an interval of 0 never ticks. Setting the interval starts the count anew;
// the enabled flag is kept apart from it. Ticks are scheduled from their due times, not from
// when a tick was handled, so handler delays do not accumulate into drift: an interval set
// inside a tick counts from that tick's due time.
class StepTimer final : public QObject {
    Q_OBJECT
public:
    explicit StepTimer(QObject* parent = nullptr);

    void setInterval(int milliseconds);
    int interval() const { return m_interval; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Whether a tick is due to come.
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    using Clock = std::chrono::steady_clock;
    void scheduleFrom(Clock::time_point base);
    void startTimerForDue();
    void onTimeout();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = true;
    bool m_inTick = false;
    bool m_rescheduledInTick = false;
    Clock::time_point m_due{};
};

}  // namespace ksynth
