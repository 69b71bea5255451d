#include "WindowWatch.h"

CWindowWatch::CWindowWatch(int64_t referenceTime) : LinuxWatch(referenceTime) {
    m_timer.setInterval(static_cast<int>(kTickPeriod.count()));
    connect(&m_timer, &QTimer::timeout, this, &CWindowWatch::TimerFired);
}

void CWindowWatch::StartTicking(std::unique_ptr<TreeWatch> tree) {
    StartWatchWith(std::move(tree));
    m_timer.start();
}

void CWindowWatch::StopTicking() {
    m_timer.stop();
    StopWatch();
}
