// The Linux watch as the window holds it: the tick timer is a QTimer on the
// window's thread, and each tick comes out as TimerFired with the identifier
// the watch set it with, as a Windows timer message carries it.
#pragma once

#include <QObject>
#include <QTimer>

#include "LinuxWatch.h"

class CWindowWatch : public QObject, public CLinuxWatch {
    Q_OBJECT
public:
    explicit CWindowWatch(const CTime& timeStart);
    ~CWindowWatch() override;

    bool IsTimerRunning() const { return m_timer.isActive(); }
    int TimerPeriod() const { return m_timer.interval(); }

signals:
    void TimerFired(unsigned int nIDEvent);

protected:
    UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) override;
    void KillWatchTimer(UINT nIDEvent) override;

private:
    QTimer m_timer;
    UINT m_nIDEvent = 0;
};
