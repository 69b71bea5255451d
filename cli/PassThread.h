// The command line's pass thread: each pass runs on a thread of the
// command's own, made at the first pass and kept, while the command's main
// thread goes on reading the tree watch's events (a long pass does not let
// the kernel's queue of them overflow) and hears stop signals. The
// scheduled pass goes in by value and what it did comes out by value; a
// descriptor becomes readable when it has ended. The runner is the pass's
// while it runs, and the command's again once the pass has been taken.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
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

    // Runs job, which makes a pass and says what it did, on the pass thread.
    template <class Job>
    void Start(Job job) {
        Begin(std::make_unique<JobOf<Job>>(std::move(job)));
    }
    bool IsRunning() const { return m_running; }
    // Readable once the running pass has ended, until Take.
    int DoneDescriptor() const { return m_done; }
    // What the pass did, once it has ended (waited for otherwise).
    FinishedPass Take();

private:
    struct Job {
        virtual ~Job() = default;
        virtual FinishedPass Run() = 0;
    };
    template <class F>
    struct JobOf : Job {
        explicit JobOf(F f) : f(std::move(f)) {}
        FinishedPass Run() override { return f(); }
        F f;
    };

    void Begin(std::unique_ptr<Job> job);
    void Serve();

    int m_done = -1;         // an eventfd
    bool m_running = false;  // the command's thread's own
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<Job> m_job;                // waiting for the pass thread
    std::unique_ptr<FinishedPass> m_finished;  // waiting to be taken
    bool m_quit = false;
    std::thread m_thread;
};
