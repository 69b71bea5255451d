#include "ArmThread.h"

CArmThread::~CArmThread() {
    RequestStop();
    wait();
    if (m_hChange != nullptr) FindCloseChangeNotification(m_hChange);
}

void CArmThread::Start(const CString& target) {
    wait();
    if (m_hChange != nullptr) FindCloseChangeNotification(m_hChange);
    m_hChange = nullptr;
    m_strTarget = target;
    m_bStopRequested.store(false);
    start();
}

HANDLE CArmThread::TakeNotification() {
    wait();  // Finished is sent just before run() returns
    HANDLE hChange = m_hChange;
    m_hChange = nullptr;
    return hChange;
}

void CArmThread::run() {
    m_hChange = CLinuxWatch::ArmNotification(m_strTarget, &m_bStopRequested);
    emit Finished();
}
