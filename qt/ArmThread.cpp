/*
 * Runs one arm of the watch at a time: Start, TakeTreeWatch and the destructor each wait for run()
 * to end before m_tree is touched.
 */
#include "ArmThread.h"

CArmThread::~CArmThread() {
    RequestStop();
    wait();
}

void CArmThread::Start(const std::string& target) {
    wait();
    m_tree.reset();
    m_target = target;
    m_stopRequested.store(false);
    start();
}

std::unique_ptr<TreeWatch> CArmThread::TakeTreeWatch() {
    wait();  // Finished is sent just before run() returns
    return std::move(m_tree);
}

void CArmThread::run() {
    LinuxWatch::ArmTreeWatch(m_target, Exclusions(), &m_stopRequested, m_tree);
    emit Finished();
}
