#include "WatchController.h"

#include <QTime>

#include "DirectoryRules.h"
#include "PassStatus.h"
#include "Texts.h"

namespace {

constexpr int kProgressPeriod = 100;  // milliseconds between two progress lines

}  // namespace

CWatchController::CWatchController(std::unique_ptr<CWindowWatch> pWatch, QObject* pParent)
    : QObject(pParent),
      // Only files written after this moment are ever collected.
      m_pWatch(pWatch ? std::move(pWatch) : std::make_unique<CWindowWatch>(CTime::GetCurrentTime())),
      m_pass(*m_pWatch) {
    connect(m_pWatch.get(), &CWindowWatch::TimerFired, this, &CWatchController::OnTimer);
    connect(&m_pass, &CPassThread::Finished, this, &CWatchController::OnPassFinished);
    connect(&m_pass, &CPassThread::Listed, this, [this](int nCount) {
        m_nListed = nCount;
        ShowProgress();
    });
    connect(&m_pass, &CPassThread::FileStarted, this, [this](const QString& name) { m_strCurrentFile = name; });
    connect(&m_pass, &CPassThread::FileCopied, this, [this] { ++m_nCopied; });
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &CWatchController::ShowProgress);
}

CWatchController::~CWatchController() { m_pass.RequestStop(); }

// A target chosen while a pass runs waits for its end: restarting the watch
// under the pass would let the pass's re-arm swallow a change already made
// in the new tree.
void CWatchController::ChooseTarget(const CString& path) {
    if (m_bClosing) return;
    if (m_bPassRunning) {
        m_strPendingTarget = path;
        m_bTargetPending = true;
        SetStatus(TargetWaitsText());
        return;
    }
    ApplyTarget(path);
}

void CWatchController::ApplyTarget(const CString& path) {
    if (!m_pWatch->ProposeTargetDirectory(path)) {
        emit ChoiceRefused(FromText(TARGET_REFUSAL_MESSAGE));
        return;
    }
    m_pWatch->RestartWatch();
    emit DirectoriesChanged();
}

void CWatchController::ChooseResult(const CString& path) {
    if (m_bClosing) return;
    if (!m_pWatch->ProposeResultDirectory(path)) {
        emit ChoiceRefused(FromText(RESULT_REFUSAL_MESSAGE));
        return;
    }
    emit DirectoriesChanged();
}

// The tick of the Windows program with the pass moved off this thread. No
// pass starts while one runs or while a report waits for the user: the
// notification stays signalled meanwhile, so the next free tick passes.
void CWatchController::OnTimer(unsigned int nIDEvent) {
    if (nIDEvent != WATCH_TIMER_ID) return;
    if (m_bPassRunning || m_bReportOpen || m_bClosing) return;
    if (!m_pWatch->IsPassDue()) return;
    StartPass();
}

void CWatchController::StartPass() {
    m_bPassRunning = true;
    m_nListed = -1;
    m_nCopied = 0;
    m_strCurrentFile.clear();
    SetStatus(ScanningText());
    m_pass.Start(m_pWatch->MakePassRequest());
    m_progressTimer.start();
}

void CWatchController::ShowProgress() {
    if (!m_bPassRunning || m_bClosing || m_nListed < 0) return;
    SetStatus(CopyingText(m_nCopied, m_nListed, m_strCurrentFile));
}

void CWatchController::OnPassFinished(const PassOutcome& outcome) {
    m_bPassRunning = false;
    m_progressTimer.stop();
    m_pWatch->PassEnded(outcome);
    SetStatus(FinishedText(outcome, QTime::currentTime()));
    if (m_bClosing) {
        if (m_pWatch->IsWatching()) m_pWatch->StopWatch();
        emit ReadyToClose();
        return;
    }
    if (m_bTargetPending) {
        m_bTargetPending = false;
        ApplyTarget(m_strPendingTarget);
    }
    if (outcome.Failed()) {
        m_bReportOpen = true;
        emit ReportNeeded(FromText(outcome.error.GetErrorMessage()), outcome.error.kind == PassError::memory);
    }
}

void CWatchController::ReportDismissed() { m_bReportOpen = false; }

bool CWatchController::RequestClose() {
    if (m_bPassRunning) {
        m_bClosing = true;
        m_pass.RequestStop();
        SetStatus(StoppingText());
        return false;
    }
    m_bClosing = true;
    if (m_pWatch->IsWatching()) m_pWatch->StopWatch();
    return true;
}

void CWatchController::SetStatus(const QString& text) {
    if (text == m_strStatus) return;
    m_strStatus = text;
    emit StatusChanged(text);
}
