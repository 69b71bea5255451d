// Arming the watch off the window's thread: walking a large tree for its
// watches takes seconds (100,000 directories, 2.5 s), which would freeze the
// window. Start hands over the target's path; Finished comes back queued to
// the window's thread, whose owner then takes the tree watch. A stop makes
// the arm give up between two directories; the destructor stops and waits.
#pragma once

#include <QThread>
#include <atomic>
#include <memory>
#include <string>

#include "LinuxWatch.h"

class CArmThread : public QThread {
    Q_OBJECT
public:
    explicit CArmThread(QObject* pParent = nullptr) : QThread(pParent) {}
    ~CArmThread() override;

    // Arms on target; none may be running.
    void Start(const std::string& target);
    void RequestStop() { m_stopRequested.store(true); }
    // The tree watch the last arm made (null when it failed or was
    // stopped), once.
    std::unique_ptr<TreeWatch> TakeTreeWatch();

signals:
    void Finished();

protected:
    void run() override;

private:
    std::string m_target;
    std::atomic<bool> m_stopRequested{false};
    std::unique_ptr<TreeWatch> m_tree;  // written by the thread before Finished, read after it
};
