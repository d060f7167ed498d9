#include "StepTimer.h"

namespace ksynth {

StepTimer::StepTimer(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StepTimer::onTimeout);
}

void StepTimer::setInterval(int milliseconds) {
    m_interval = milliseconds;
    scheduleFrom(m_inTick ? m_due : Clock::now());
    if (m_inTick) m_rescheduledInTick = true;
}

void StepTimer::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    scheduleFrom(Clock::now());
    if (m_inTick) m_rescheduledInTick = true;
}

void StepTimer::scheduleFrom(Clock::time_point base) {
    if (!m_enabled || m_interval <= 0) {
        m_timer.stop();
        return;
    }
    m_due = base + std::chrono::milliseconds(m_interval);
    startTimerForDue();
}

void StepTimer::startTimerForDue() {
    using namespace std::chrono;
    const auto remaining = duration_cast<milliseconds>(m_due - Clock::now());
    m_timer.start(std::max(remaining, milliseconds(0)));
}

void StepTimer::onTimeout() {
    // The system timer has millisecond granularity and may wake a little early.
    if (Clock::now() + std::chrono::microseconds(200) < m_due) {
        startTimerForDue();
        return;
    }
    m_inTick = true;
    m_rescheduledInTick = false;
    emit tick();
    m_inTick = false;
    if (!m_rescheduledInTick) scheduleFrom(m_due);
}

}  // namespace ksynth
