#include "WatchController.h"

#include <QTime>

#include "FileClock.h"
#include "PassStatus.h"
#include "RefusalTexts.h"
#include "Texts.h"
#include "WatchTexts.h"

namespace {

constexpr int kProgressPeriod = 100;  // milliseconds between two progress lines
// A pass that has copied nothing for this long is shown; a shorter one is
// a poll's or an event's that found nothing new.
constexpr qint64 kQuietPass = 500;  // milliseconds

}  // namespace

CWatchController::CWatchController(std::unique_ptr<CWindowWatch> pWatch, QObject* pParent)
    : QObject(pParent),
      // Only files written after this moment are ever collected.
      m_pWatch(pWatch ? std::move(pWatch) : std::make_unique<CWindowWatch>(ProcessStartFileTime())),
      m_pWorker(new CWatchWorker(*m_pWatch, m_post)) {
    qRegisterMetaType<StatusText>();
    m_workerThread.setObjectName(QStringLiteral("watch worker"));
    m_pWorker->moveToThread(&m_workerThread);
    connect(&m_workerThread, &QThread::finished, m_pWorker, &QObject::deleteLater);
    connect(this, &CWatchController::ArmAsked, m_pWorker, &CWatchWorker::Arm);
    connect(this, &CWatchController::PassAsked, m_pWorker, &CWatchWorker::Pass);
    connect(m_pWorker, &CWatchWorker::Armed, this, &CWatchController::OnArmed);
    connect(m_pWorker, &CWatchWorker::Progressed, this, &CWatchController::OnProgressed);
    connect(m_pWorker, &CWatchWorker::PassFinished, this, &CWatchController::OnPassFinished);
    m_workerThread.start();

    connect(m_pWatch.get(), &CWindowWatch::Woken, this, &CWatchController::OnTimer);
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &CWatchController::ShowPassStatus);
}

// Whatever the worker does gives up soon; jobs not begun are dropped with
// its event loop. The two are disconnected here, so that the worker's end
// on its thread does not look at this object any more.
CWatchController::~CWatchController() {
    if (m_armStop) m_armStop->store(true);
    if (m_passStop) m_passStop->store(true);
    disconnect(this, nullptr, m_pWorker, nullptr);
    disconnect(m_pWorker, nullptr, this, nullptr);
    m_post->PassLifetime();
    m_workerThread.quit();
    m_workerThread.wait();
    m_post->PassLifetime();
}

void CWatchController::SetState(State state) {
    if (state == m_state) return;
    m_state = state;
    emit StateChanged(state);
}

// A target chosen while a pass runs waits for its end: restarting the watch
// under the pass would let the pass's re-arm swallow a change already made
// in the new tree.
void CWatchController::ChooseTarget(const std::string& path) {
    switch (m_state) {
    case State::closing:
    case State::closed:
        return;
    case State::passing:
        m_pendingTarget = path;
        ShowPassStatus();
        return;
    case State::idle:
    case State::arming:
        ApplyTarget(path);
        return;
    }
}

// The order of the Windows program stays: the choice, the arm, then the
// watch; no pass comes before the arm is done.
void CWatchController::ApplyTarget(const std::string& path) {
    if (!m_pWatch->ProposeTargetDirectory(path)) {
        emit ChoiceRefused(RefusalText(TargetHoldsResultText(), path, m_pWatch->ResultPath()));
        return;
    }
    if (m_pWatch->IsWatching()) m_pWatch->Stop();
    m_nBeingWritten = 0;
    emit DirectoriesChanged();
    m_unreadable.clear();
    m_unreadableAt.clear();
    ShowNotice();
    // An arm under way is for the old tree: it gives up, and its tree, if it
    // still comes, is let go of.
    if (m_armStop) m_armStop->store(true);
    ArmJob job;
    job.id = ++m_nArmId;
    job.target = m_pWatch->ResolvedTargetPath();
    job.exclusions = m_pWatch->GetExclusions();
    m_armStop = job.stop;
    m_lastCopied = {};
    SetState(State::arming);
    SetStatus(ArmingText());
    m_post->arms.Put(std::move(job));
    emit ArmAsked();
}

// The first pass comes soon after: what was written while the tree was
// armed has no event.
void CWatchController::OnArmed() {
    std::optional<ArmedTree> armed = m_post->armed.Take();
    if (!armed || armed->id != m_nArmId || m_state != State::arming) return;
    m_armStop.reset();
    m_pWatch->Start(std::move(armed->tree));
    SetState(State::idle);
    SetStatus(Beside(ArmedText(m_pWatch->ReferenceTime()), TotalsText(m_pWatch->Totals())));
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
    const QString unreadable = UnreadableText(m_unreadable);
    if (!unreadable.isEmpty()) notice = notice.isEmpty() ? unreadable : notice + QLatin1Char('\n') + unreadable;
    if (notice == m_strNotice) return;
    m_strNotice = notice;
    emit NoticeChanged(notice);
}

// Each file or directory that could not be read is named once, and stays
// named while the tree is watched: a pass names it again only after it
// changed (repeated says it did not), and only a pass that looks at it
// names it at all, so a pass without it says nothing of it.
void CWatchController::NoteUnreadable(const PassOutcome& outcome) {
    for (const PassError& entry : outcome.unreadable) {
        const auto [at, bNew] = m_unreadableAt.emplace(entry.path, m_unreadable.size());
        if (bNew)
            m_unreadable.push_back(entry);
        else
            m_unreadable[at->second] = entry;
    }
}

void CWatchController::ChooseResult(const std::string& path) {
    if (IsClosing()) return;
    if (!m_pWatch->ProposeResultDirectory(path)) {
        emit ChoiceRefused(RefusalText(ResultInTreeText(), m_pWatch->TargetPath(), path));
        return;
    }
    emit DirectoriesChanged();
}

// Events are read also while a pass runs, so that the next pass has them.
// No pass starts while a report waits for the user: what made the pass due
// stays so meanwhile, and the first wake after it passes.
void CWatchController::OnTimer() {
    if (m_state == State::closed) return;
    m_pWatch->Poll(CWindowWatch::Clock::now());
    // The poll keeps the mounts and the limits current, and what is being
    // written: what it found is said as it changes.
    ShowNotice();
    if (m_pWatch->FilesBeingWritten() != m_nBeingWritten) {
        m_nBeingWritten = m_pWatch->FilesBeingWritten();
        ShowStatus();
    }
    if (m_state == State::idle && !m_bReportOpen && m_pWatch->IsPassDue(CWindowWatch::Clock::now())) StartPass();
    WaitForNext();
}

void CWatchController::WaitForNext() { m_pWatch->WaitForNext(m_state == State::idle && !m_bReportOpen); }

void CWatchController::StartPass() {
    PassJob job;
    job.pass = m_pWatch->MakePass(CWindowWatch::Clock::now());
    m_passStop = job.stop;
    m_soFar = PassSoFar();
    m_post->progress.Set(m_soFar);
    m_bProgressShown = false;
    m_passClock.start();
    SetState(State::passing);
    m_progressTimer.start();
    m_post->passes.Put(std::move(job));
    emit PassAsked();
}

void CWatchController::OnProgressed() {
    if (!IsPassRunning()) return;
    m_soFar = m_post->progress.Get();
    const PassSoFar& soFar = m_soFar;
    // The first file is shown as it starts; the rest as the timer comes.
    if (!m_bProgressShown && soFar.started > 0) ShowPassStatus();
}

void CWatchController::ShowPassStatus() {
    if (m_state != State::passing) return;
    if (!m_bProgressShown) m_bProgressShown = m_soFar.started > 0 || m_passClock.elapsed() >= kQuietPass;
    const StatusText progress = m_bProgressShown ? ProgressText(m_soFar) : StatusText();
    const StatusText waits = m_pendingTarget ? TargetWaitsText() : StatusText();
    // A quiet pass leaves the line as it was.
    if (progress.IsEmpty() && waits.IsEmpty()) return;
    SetStatus(Beside(progress, waits));
}

void CWatchController::OnPassFinished() {
    std::optional<FinishedPass> finished = m_post->finished.Take();
    if (!finished || !IsPassRunning()) return;
    const PassOutcome outcome = finished->outcome;
    m_progressTimer.stop();
    m_passStop.reset();
    m_pWatch->PassEnded(std::move(*finished), CWindowWatch::Clock::now());
    if (m_state == State::closing) {
        if (m_pWatch->IsWatching()) m_pWatch->Stop();
        SetState(State::closed);
        emit ReadyToClose();
        return;
    }
    SetState(State::idle);
    NoteUnreadable(outcome);
    ShowNotice();
    ShowPassEnd(outcome);
    if (m_pendingTarget) {
        const std::string target = std::move(*m_pendingTarget);
        m_pendingTarget.reset();
        ApplyTarget(target);
    }
    // The first error not reported before; one that came back at every
    // pass would otherwise open its box again every second.
    for (const PassError& error : outcome.errors) {
        if (error.repeated) continue;
        m_bReportOpen = true;
        emit ReportNeeded(FromText(PassErrorText(error)), error.kind == PassError::memory);
        break;
    }
    WaitForNext();
}

// A pass that copied nothing and has nothing else to say leaves what the
// last copying pass said (or, before one, that the watch watches); the
// totals beside it are brought up to date either way.
void CWatchController::ShowPassEnd(const PassOutcome& outcome) {
    const QTime ended = QTime::currentTime();
    const StatusText copied = CopiedText(outcome, ended);
    if (!copied.IsEmpty()) m_lastCopied = copied;
    // Before a result directory is chosen, none is missing: the pass that
    // found none has nothing to tell.
    const bool bResultUnchosen = outcome.ending == PassOutcome::noResult && m_pWatch->ResultPath().empty();
    StatusText said = bResultUnchosen ? StatusText() : PassEndText(outcome, ended);
    if (said.IsEmpty()) said = m_lastCopied.IsEmpty() ? ArmedText(m_pWatch->ReferenceTime()) : m_lastCopied;
    SetStatus(Beside(said, TotalsText(m_pWatch->Totals())));
}

void CWatchController::ReportDismissed() {
    m_bReportOpen = false;
    WaitForNext();
}

bool CWatchController::RequestClose() {
    switch (m_state) {
    case State::closing:
        return false;
    case State::closed:
        return true;
    case State::passing:
        m_passStop->store(true);
        m_pendingTarget.reset();
        SetState(State::closing);
        SetStatus(StoppingText());
        return false;
    case State::arming:
        // It gives up at its next directory; the worker's thread is waited
        // for when the controller goes.
        m_armStop->store(true);
        m_armStop.reset();
        break;
    case State::idle:
        break;
    }
    if (m_pWatch->IsWatching()) m_pWatch->Stop();
    SetState(State::closed);
    return true;
}

void CWatchController::SetStatus(const StatusText& status) {
    m_baseStatus = status;
    ShowStatus();
}

void CWatchController::ShowStatus() {
    const StatusText shown = Beside(m_baseStatus, BeingWrittenText(m_nBeingWritten));
    if (shown == m_status) return;
    m_status = shown;
    emit StatusChanged(shown);
}
