// The Linux watch as the window holds it: its ticks come from a QTimer on
// the window's thread, running while a watch is started, and its tree is
// armed by the window's worker, on the worker's thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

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

    // ArmTreeWatch, as the worker calls it off the window's thread: like
    // it, this touches no member (a test may stand in for it, to hold an
    // arm or to see its stop).
    virtual int ArmTree(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                        std::unique_ptr<TreeWatch>& tree) {
        return ArmTreeWatch(target, exclusions, stop, tree);
    }

signals:
    void TimerFired();

private:
    QTimer m_timer;
};
