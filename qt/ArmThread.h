// Arming the watch off the window's thread: walking a large tree for its
// watches takes seconds (100,000 directories, 2.5 s), which would freeze the
// window. Start hands over the target's path; Finished comes back queued to
// the window's thread, whose owner then takes the notification. A stop makes
// the arm give up between two directories; the destructor stops, waits, and
// lets go of a notification nobody took.
#pragma once

#include <QThread>
#include <atomic>

#include "LinuxWatch.h"

class CArmThread : public QThread {
    Q_OBJECT
public:
    explicit CArmThread(QObject* pParent = nullptr) : QThread(pParent) {}
    ~CArmThread() override;

    // Arms on target; none may be running.
    void Start(const CString& target);
    void RequestStop() { m_bStopRequested.store(true); }
    // The notification the last arm made (INVALID_HANDLE_VALUE when it
    // failed or was stopped), once; null after it has been taken.
    HANDLE TakeNotification();

signals:
    void Finished();

protected:
    void run() override;

private:
    CString m_strTarget;
    std::atomic<bool> m_bStopRequested{false};
    HANDLE m_hChange = nullptr;  // written by the thread before Finished, read after it
};
