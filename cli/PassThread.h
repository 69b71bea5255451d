// The command line's pass thread: each pass runs on a thread of its own
// with the pass runner, while the command's own thread goes on reading the
// tree watch's events (a long pass does not let the kernel's queue of them
// overflow) and hears stop signals. The scheduled pass goes in by value and
// what it did comes out by value; a descriptor becomes readable when it has
// ended. The runner is the pass's while it runs, and the command's again
// once the pass has been taken.
#pragma once

#include <memory>
#include <thread>

#include "PassRunner.h"

class PassThread {
public:
    // Throws std::system_error when its descriptor cannot be made.
    PassThread();
    // Waits for a pass that still runs.
    ~PassThread();
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    // Runs job, which makes a pass and says what it did, on a thread of its
    // own.
    template <class Job>
    void Start(Job job) {
        m_thread = std::thread([this, job = std::move(job)]() mutable {
            m_finished = job();
            TellDone();
        });
    }
    bool IsRunning() const { return m_thread.joinable(); }
    // Readable once the running pass has ended, until Take.
    int DoneDescriptor() const { return m_done; }
    // What the pass did, once it has ended (waited for otherwise).
    FinishedPass Take();

private:
    void TellDone();

    int m_done = -1;  // an eventfd
    std::thread m_thread;
    FinishedPass m_finished;
};
