#include "StepTimer.h"

#include <thread>

namespace ksynth {
namespace {
constexpr std::chrono::milliseconds kWakeAhead(2);
}  // namespace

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
    // Wake a little before the due time: the system timer has millisecond granularity and
    // the process may be woken late; the rest is waited out precisely in onTimeout.
    const auto remaining = duration_cast<milliseconds>(m_due - Clock::now() - kWakeAhead);
    m_timer.start(std::max(remaining, milliseconds(0)));
}

void StepTimer::onTimeout() {
    if (m_due - Clock::now() > kWakeAhead + std::chrono::milliseconds(1)) {
        startTimerForDue();  // woken far too early
        return;
    }
    while (Clock::now() < m_due) std::this_thread::yield();
    m_inTick = true;
    m_rescheduledInTick = false;
    emit tick();
    m_inTick = false;
    if (!m_rescheduledInTick) scheduleFrom(m_due);
}

}  // namespace ksynth
