// The pass scheduler as the window holds it, on the window's thread and its
// event loop: socket notifiers on the tree watch's descriptors, and one
// single-shot timer for the next time that has a reason (PassScheduler.h),
// armed only while passes may start. Nothing wakes the window while nothing
// changes. Its tree is armed, and its passes run, by the window's worker,
// on the worker's thread, through the two hooks below.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>

#include "PassRunner.h"
#include "PassScheduler.h"

class QSocketNotifier;

class WindowWatch : public QObject, public PassScheduler {
    Q_OBJECT
public:
    explicit WindowWatch(int64_t referenceTime);
    ~WindowWatch() override;

    // WatchWith and StopWatching, with the waits they start and stop.
    void Start(std::unique_ptr<TreeWatch> tree);
    void Stop();
    // Started, and not stopped since.
    bool IsRunning() const { return m_running; }
    // Waits for what may come next: the tree watch's descriptors always (a
    // pass's lent tree watch has none), and the next wake time only while
    // passesMayStart, so that a due pass that has to wait does not wake the
    // window again and again.
    void WaitForNext(bool passesMayStart);
    bool IsWakeTimerActive() const { return m_wake.isActive(); }

    // The worker's hooks, called on its thread: like ArmTreeWatch and the
    // runner's pass, they touch no member (a test may stand in for them, to
    // hold an arm or a pass, or to see its stop).
    virtual int ArmTree(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                        std::unique_ptr<TreeWatch>& tree) {
        return ArmTreeWatch(target, exclusions, stop, tree);
    }
    virtual PassOutcome RunPass(PassRunner& runner, const PassRequest& request, PassProgress* progress) {
        return runner.RunPass(request, progress);
    }

signals:
    // A descriptor or the wake timer came; the tree watch has been polled.
    void Woken();

private:
    void Listen();
    void OnDescriptor(bool mounts);

    QSocketNotifier* m_events = nullptr;
    QSocketNotifier* m_mounts = nullptr;
    QTimer m_wake;
    bool m_running = false;
};
