/*
 * Hands one job at a time to a lasting thread through two slots under m_mutex: Begin fills m_job,
 * Serve runs it unlocked and fills m_finished, and Take empties that. Each Begin needs its Take
 * before the next, or a later result would replace the first.
 */
#include "PassThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

PassThread::PassThread() : m_done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_done < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PassThread::~PassThread() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    close(m_done);
}

void PassThread::Begin(std::unique_ptr<Job> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(job);
    }
    m_running = true;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Serve(); });
    m_changed.notify_all();
}

void PassThread::Serve() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_job != nullptr || m_quit; });
        // The job is looked at before m_quit, so one still waiting when the destructor runs is
        // carried out first.
        if (!m_job) return;
        std::unique_ptr<Job> job = std::move(m_job);
        lock.unlock();
        auto finished = std::make_unique<FinishedPass>(job->Run());
        // Destroyed before the result is published, so nothing the job held outlives Take.
        job.reset();
        lock.lock();
        m_finished = std::move(finished);
        m_changed.notify_all();
        // Written with the mutex still held: Take cannot return from its wait until Serve waits
        // again, so its read finds this count and leaves none for the next pass.
        const uint64_t one = 1;
        // Only a counter at its limit refuses, and then it is readable.
        if (write(m_done, &one, sizeof one) < 0) {
        }
    }
}

FinishedPass PassThread::Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_finished != nullptr; });
    FinishedPass finished = std::move(*m_finished);
    m_finished.reset();
    lock.unlock();
    uint64_t count;
    if (read(m_done, &count, sizeof count) < 0) {
    }
    m_running = false;
    return finished;
}
