#include "WatchController.h"

#include <QTime>

#include "FileClock.h"
#include "PassStatus.h"
#include "Texts.h"
#include "WatchTexts.h"

namespace {

constexpr int kProgressPeriod = 100;  // milliseconds between two progress lines

}  // namespace

CWatchController::CWatchController(std::unique_ptr<CWindowWatch> pWatch, QObject* pParent)
    : QObject(pParent),
      // Only files written after this moment are ever collected.
      m_pWatch(pWatch ? std::move(pWatch) : std::make_unique<CWindowWatch>(ProcessStartFileTime())),
      m_pass(*m_pWatch) {
    connect(m_pWatch.get(), &CWindowWatch::TimerFired, this, &CWatchController::OnTimer);
    connect(&m_pass, &CPassThread::Finished, this, &CWatchController::OnPassFinished);
    connect(&m_arm, &CArmThread::Finished, this, &CWatchController::OnArmed);
    connect(&m_pass, &CPassThread::Listed, this, [this](int nCount) {
        m_nListed = nCount;
        ShowProgress();
    });
    connect(&m_pass, &CPassThread::FileStarted, this, [this](const QString& name) { m_strCurrentFile = name; });
    connect(&m_pass, &CPassThread::FileCopied, this, [this] { ++m_nCopied; });
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &CWatchController::ShowProgress);
}

CWatchController::~CWatchController() {
    m_pass.RequestStop();
    m_arm.RequestStop();
}

// A target chosen while a pass runs waits for its end: restarting the watch
// under the pass would let the pass's re-arm swallow a change already made
// in the new tree.
void CWatchController::ChooseTarget(const std::string& path) {
    if (m_bClosing) return;
    if (m_bPassRunning) {
        m_strPendingTarget = path;
        m_bTargetPending = true;
        SetStatus(TargetWaitsText());
        return;
    }
    ApplyTarget(path);
}

// The order of the Windows program stays: the choice, the arm, then the
// timer; no tick comes before the arm is done.
void CWatchController::ApplyTarget(const std::string& path) {
    if (!m_pWatch->ProposeTargetDirectory(path)) {
        emit ChoiceRefused(FromText(TargetHoldsResultText()));
        return;
    }
    if (m_pWatch->IsWatching()) m_pWatch->StopTicking();
    emit DirectoriesChanged();
    ShowNotice();
    SetStatus(ArmingText());
    if (m_bArming) {
        // The arm under way is for the old tree: it is stopped, and its end
        // starts the arm for this one.
        m_bRearmPending = true;
        m_arm.RequestStop();
        return;
    }
    m_bArming = true;
    m_arm.Start(m_pWatch->ResolvedTargetPath());
}

void CWatchController::OnArmed() {
    std::unique_ptr<TreeWatch> tree = m_arm.TakeTreeWatch();
    if (m_bClosing || m_bRearmPending) {
        if (m_bClosing) return;
        m_bRearmPending = false;
        m_arm.Start(m_pWatch->ResolvedTargetPath());
        return;
    }
    m_bArming = false;
    m_pWatch->StartTicking(std::move(tree));
    SetStatus(QString());
    ShowNotice();
}

void CWatchController::ShowNotice() {
    QString notice;
    int nError = 0;
    const WatchLimit limit = m_pWatch->Limit(&nError);
    if (limit != WatchLimit::none) {
        notice = FromText(LimitText(limit, nError, m_pWatch->LimitSeconds()));
    } else if (m_pWatch->IsPolling()) {
        notice = FromText(PollingText(m_pWatch->BlindParts(), m_pWatch->PollSeconds(), false));
    }
    if (notice == m_strNotice) return;
    m_strNotice = notice;
    emit NoticeChanged(notice);
}

void CWatchController::ChooseResult(const std::string& path) {
    if (m_bClosing) return;
    if (!m_pWatch->ProposeResultDirectory(path)) {
        emit ChoiceRefused(FromText(ResultInTreeText()));
        return;
    }
    emit DirectoriesChanged();
}

// The tick of the Windows program with the pass moved off this thread. No
// pass starts while one runs or while a report waits for the user: the
// notification stays signalled meanwhile, so the next free tick passes.
void CWatchController::OnTimer() {
    if (m_bPassRunning || m_bReportOpen || m_bClosing || m_bArming) return;
    const bool bDue = m_pWatch->IsPassDue();
    // The poll keeps the mounts and the limits current: what it found is
    // said as it changes.
    ShowNotice();
    if (bDue) StartPass();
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
        if (m_pWatch->IsWatching()) m_pWatch->StopTicking();
        emit ReadyToClose();
        return;
    }
    if (m_bTargetPending) {
        m_bTargetPending = false;
        ApplyTarget(m_strPendingTarget);
    }
    // The first error not reported before; one that came back at every
    // pass would otherwise open its box again every second.
    for (const PassError& error : outcome.errors) {
        if (error.repeated) continue;
        m_bReportOpen = true;
        emit ReportNeeded(FromText(PassErrorText(error)), error.kind == PassError::memory);
        break;
    }
}

void CWatchController::ReportDismissed() { m_bReportOpen = false; }

bool CWatchController::RequestClose() {
    // An arm under way gives up at its next directory; the thread's end is
    // waited for when the controller goes.
    m_arm.RequestStop();
    if (m_bPassRunning) {
        m_bClosing = true;
        m_pass.RequestStop();
        SetStatus(StoppingText());
        return false;
    }
    m_bClosing = true;
    if (m_pWatch->IsWatching()) m_pWatch->StopTicking();
    return true;
}

void CWatchController::SetStatus(const QString& text) {
    if (text == m_strStatus) return;
    m_strStatus = text;
    emit StatusChanged(text);
}
