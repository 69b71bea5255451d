// The Linux watch as the window holds it: its ticks come from a QTimer on
// the window's thread, running while a watch is started.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "LinuxWatch.h"

class CWindowWatch : public QObject, public LinuxWatch {
    Q_OBJECT
public:
    explicit CWindowWatch(int64_t referenceTime);

    // StartWatchWith and StopWatch, with the ticks they start and stop.
    void StartTicking(std::unique_ptr<TreeWatch> tree);
    void StopTicking();
    bool IsTimerRunning() const { return m_timer.isActive(); }
    int TimerPeriod() const { return m_timer.interval(); }

signals:
    void TimerFired();

private:
    QTimer m_timer;
};
