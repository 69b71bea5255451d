/*
 * Decides when a collection pass is due and what follows it. Each tick polls the change
 * notification; when something makes a pass due, the stored paths and reference time go to the
 * collector, and the outcome settles whether the notification is re-armed. The two directories are
 * checked against each other before either is stored. PassEnded has to follow every RunPass, since
 * only it clears an owed pass and re-arms the signal.
 */
#include "LinuxWatch.h"

#include <string>

#include "HeldDirectory.h"
#include "ResolvedPath.h"
#include "TreeMembership.h"

CLinuxWatch::~CLinuxWatch() {
    if (m_hChange != nullptr) FindCloseChangeNotification(m_hChange);
}

bool CLinuxWatch::ProposeResultDirectory(const CString& path) {
    // With no target chosen yet there is nothing to compare, so the two directories may be chosen
    // in either order.
    if (!m_strTargetPath.IsEmpty() && IsTreeMemberNow(m_strTargetPath, path)) return false;
    // Resolved once, now: what the user chose through a link is the
    // directory it named now, and a link that turns up on the path later is
    // not followed.
    std::string resolved;
    // A path that does not resolve is still accepted, as it was spelled.
    if (ResolvePath(path.GetString(), resolved) != 0) resolved = path.GetString();
    m_strResultPath = path;
    m_strResolvedResult = resolved.c_str();
    return true;
}

bool CLinuxWatch::ProposeTargetDirectory(const CString& path) {
    if (!m_strResultPath.IsEmpty() && IsTreeMemberNow(path, m_strResolvedResult)) return false;
    m_strTargetPath = path;
    return true;
}

void CLinuxWatch::RestartWatch() {
    // A dead watch's INVALID_HANDLE_VALUE is not null, so its timer is killed here too before a
    // new one is set.
    if (m_hChange != nullptr) StopWatch();
    StartWatchWith(ArmNotification(m_strTargetPath, nullptr));
}

HANDLE CLinuxWatch::ArmNotification(const CString& target, const std::atomic<bool>* pbStop) {
    return FindFirstChangeNotificationStoppable(target, TRUE, FILE_NOTIFY_CHANGE_LAST_WRITE, pbStop);
}

void CLinuxWatch::StartWatchWith(HANDLE hChange) {
    m_hChange = hChange;
    m_nTimer = SetWatchTimer(WATCH_TIMER_ID, WATCH_TIMER_PERIOD);
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
}

void CLinuxWatch::StopWatch() {
    KillWatchTimer(m_nTimer);
    if (FindCloseChangeNotification(m_hChange)) m_hChange = nullptr;
}

void CLinuxWatch::RequestPass() { m_bPassOwed = true; }

void CLinuxWatch::SetPollInterval(int nSeconds) {
    // Any negative number becomes -1, so the other methods need only tell negative, zero and
    // positive apart.
    m_nPollSeconds = nSeconds < 0 ? -1 : nSeconds;
    // The wait starts afresh: going from 60 seconds to 5 polls within about 5, not at the end of
    // the old minute.
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
}

bool CLinuxWatch::IsPolling() const {
    if (m_hChange == nullptr || m_hChange == INVALID_HANDLE_VALUE) return false;
    return m_nPollSeconds > 0 || (m_nPollSeconds < 0 && !GetBlindParts(m_hChange).empty());
}

int CLinuxWatch::PollSeconds() const { return m_nPollSeconds > 0 ? m_nPollSeconds : WATCH_DETECTED_POLL_SECONDS; }

std::vector<BlindPart> CLinuxWatch::BlindParts() const { return GetBlindParts(m_hChange); }

ChangeWatchLimit CLinuxWatch::Limit(int* pnError) const { return GetChangeWatchLimit(m_hChange, pnError); }

bool CLinuxWatch::IsPassDue() {
    // Without a notification even an owed pass waits; the flag keeps until a watch is started.
    if (m_hChange == nullptr) return false;
    // Polled first, whatever else makes the pass due: the poll also keeps
    // the notification's watches current with the tree.
    bool bDue = WaitForSingleObject(m_hChange, WATCH_POLL_WAIT) == WAIT_OBJECT_0;
    if (m_bPassOwed) bDue = true;
    // On a tree the kernel sees whole, polling costs one look at an empty
    // list.
    if (!bDue && Clock::now() >= m_nextPoll && IsPolling()) bDue = true;
    // Looked at only while waiting, so the idle tick stays one poll.
    if (!bDue && m_bWaitingForResult) {
        const ResultSeen now = LookAtResult();
        // A result still missing compares equal and the tick stays idle; one that appeared,
        // vanished or has another identity makes a pass due.
        bDue = now.bExists != m_resultSeen.bExists || now.identity != m_resultSeen.identity;
    }
    return bDue;
}

PassRequest CLinuxWatch::MakePassRequest() const { return {m_strTargetPath, m_strResolvedResult, m_timeStart}; }

PassOutcome CLinuxWatch::RunPass(const PassRequest& request, CPassProgress* pProgress) {
    return m_collector.Run(request, pProgress);
}

void CLinuxWatch::PassEnded(const PassOutcome& outcome) {
    // Returning here leaves the owed flag, the poll time and the signal as they were, so the work
    // is tried again.
    if (outcome.ending == PassOutcome::failed || outcome.ending == PassOutcome::stopped) return;
    m_bPassOwed = false;
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
    m_bWaitingForResult = outcome.ending == PassOutcome::noResult || outcome.ending == PassOutcome::resultRefused;
    if (m_bWaitingForResult) m_resultSeen = LookAtResult();
    if (m_hChange != nullptr) FindNextChangeNotification(m_hChange);
}

bool CLinuxWatch::Tick(CPassProgress* pProgress, PassOutcome& outcome) {
    if (!IsPassDue()) return false;
    outcome = RunPass(MakePassRequest(), pProgress);
    PassEnded(outcome);
    return true;
}

CLinuxWatch::ResultSeen CLinuxWatch::LookAtResult() const {
    ResultSeen seen;
    CHeldDirectory result;
    CFileState state;
    // A failed open leaves the defaults, so two failed looks compare equal.
    if (result.OpenWithoutLinks(m_strResolvedResult) == 0 && result.GetState(state)) {
        seen.bExists = true;
        seen.identity = state.identity;
    }
    return seen;
}
