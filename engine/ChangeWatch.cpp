// The tick: poll the change notification, and when it is signalled run one
// collection pass and re-arm. Because the reference time never moves, every
// pass copies every file written since start-up again.
#include "CFile.h"
#include "WatchEngine.h"

void CWatchEngine::StartWatch(const CString& path) {
    m_hChange = FindFirstChangeNotificationA(path, TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE);
    m_nTimer = SetWatchTimer(WATCH_TIMER_ID, WATCH_TIMER_PERIOD);
}

void CWatchEngine::StopWatch() {
    KillWatchTimer(m_nTimer);
    if (FindCloseChangeNotification(m_hChange)) m_hChange = nullptr;
}

void CWatchEngine::OnTimer(UINT nIDEvent) {
    if (nIDEvent != WATCH_TIMER_ID) return;
    if (!PollChange()) return;
    CollectChanges();
    // Not reached when the pass raised: the notification stays signalled and
    // the next tick runs a whole pass again.
    RearmWatch();
}

bool CWatchEngine::PollChange() { return WaitForSingleObject(m_hChange, WATCH_POLL_WAIT) == WAIT_OBJECT_0; }

void CWatchEngine::RearmWatch() { FindNextChangeNotification(m_hChange); }

void CWatchEngine::CollectChanges() { CollectChanges(m_strTargetPath, m_strResultPath, m_timeStart, nullptr); }

void CWatchEngine::CollectChanges(const CString& target, const CString& result, const CTime& since,
                                  CCopyProgress* pProgress) {
    CFileStatus status;
    if (CFile::GetStatus(result, status)) CopyChangedFiles(target, result, since, pProgress);
}
