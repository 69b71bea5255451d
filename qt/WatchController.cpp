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

WatchController::WatchController(std::unique_ptr<WindowWatch> watch, QObject* parent)
    : QObject(parent),
      // Only files written after this moment are ever collected.
      m_watch(watch ? std::move(watch) : std::make_unique<WindowWatch>(ProcessStartFileTime())),
      m_worker(new WatchWorker(*m_watch, m_post)) {
    qRegisterMetaType<StatusText>();
    m_workerThread.setObjectName(QStringLiteral("watch worker"));
    m_worker->moveToThread(&m_workerThread);
    connect(&m_workerThread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &WatchController::ArmAsked, m_worker, &WatchWorker::Arm);
    connect(this, &WatchController::PassAsked, m_worker, &WatchWorker::Pass);
    connect(m_worker, &WatchWorker::Armed, this, &WatchController::OnArmed);
    connect(m_worker, &WatchWorker::Progressed, this, &WatchController::OnProgressed);
    connect(m_worker, &WatchWorker::PassFinished, this, &WatchController::OnPassFinished);
    m_workerThread.start();

    connect(m_watch.get(), &WindowWatch::Woken, this, &WatchController::CheckForPass);
    m_progressTimer.setInterval(kProgressPeriod);
    connect(&m_progressTimer, &QTimer::timeout, this, &WatchController::ShowPassStatus);
}

// Whatever the worker does gives up soon; jobs not begun are dropped with
// its event loop. The two are disconnected here, so that the worker's end
// on its thread does not look at this object any more.
WatchController::~WatchController() {
    if (m_armStop) m_armStop->store(true);
    if (m_passStop) m_passStop->store(true);
    disconnect(this, nullptr, m_worker, nullptr);
    disconnect(m_worker, nullptr, this, nullptr);
    m_post->PassLifetime();
    m_workerThread.quit();
    m_workerThread.wait();
    m_post->PassLifetime();
}

void WatchController::SetState(State state) {
    if (state == m_state) return;
    m_state = state;
    emit StateChanged(state);
}

// A target chosen while a pass runs waits for its end: restarting the watch
// under the pass would let the pass's re-arm swallow a change already made
// in the new tree.
void WatchController::ChooseTarget(const std::string& path) {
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
void WatchController::ApplyTarget(const std::string& path) {
    if (!m_watch->ChooseTarget(path)) {
        emit ChoiceRefused(RefusalText(TargetHoldsResultText(), path, m_watch->ResultPath()));
        return;
    }
    if (m_watch->IsWatching()) m_watch->Stop();
    m_beingWritten = 0;
    emit DirectoriesChanged();
    m_unreadable.clear();
    m_unreadableAt.clear();
    ShowNotice();
    // An arm under way is for the old tree: it gives up, and its tree, if it
    // still comes, is let go of.
    if (m_armStop) m_armStop->store(true);
    ArmJob job;
    job.id = ++m_armId;
    job.target = m_watch->ResolvedTargetPath();
    job.exclusions = m_watch->GetExclusions();
    m_armStop = job.stop;
    m_lastCopied = {};
    SetState(State::arming);
    SetStatus(ArmingText());
    m_post->arms.Put(std::move(job));
    emit ArmAsked();
}

// The first pass comes soon after: what was written while the tree was
// armed has no event.
void WatchController::OnArmed() {
    std::optional<ArmedTree> armed = m_post->armed.Take();
    if (!armed || armed->id != m_armId || m_state != State::arming) return;
    m_armStop.reset();
    m_watch->Start(std::move(armed->tree));
    SetState(State::idle);
    SetStatus(Beside(ArmedText(m_watch->ReferenceTime()), TotalsText(m_watch->Totals())));
    ShowNotice();
}

void WatchController::ShowNotice() {
    QString notice;
    int error = 0;
    const WatchLimit limit = m_watch->Limit(&error);
    if (limit != WatchLimit::none) {
        notice = FromText(LimitText(limit, error, m_watch->LimitSeconds()));
    } else if (m_watch->IsPolling()) {
        notice = FromText(PollingText(m_watch->BlindParts(), m_watch->PollSeconds(), false));
    }
    const QString unreadable = UnreadableText(m_unreadable);
    if (!unreadable.isEmpty()) notice = notice.isEmpty() ? unreadable : notice + QLatin1Char('\n') + unreadable;
    if (notice == m_notice) return;
    m_notice = notice;
    emit NoticeChanged(notice);
}

// Each file or directory that could not be read is named once, and stays
// named while the tree is watched: a pass names it again only after it
// changed (repeated says it did not), and only a pass that looks at it
// names it at all, so a pass without it says nothing of it.
void WatchController::NoteUnreadable(const PassOutcome& outcome) {
    for (const PassError& entry : outcome.unreadable) {
        const auto [at, isNew] = m_unreadableAt.emplace(entry.path, m_unreadable.size());
        if (isNew)
            m_unreadable.push_back(entry);
        else
            m_unreadable[at->second] = entry;
    }
}

void WatchController::ChooseResult(const std::string& path) {
    if (IsClosing()) return;
    if (!m_watch->ChooseResult(path)) {
        emit ChoiceRefused(RefusalText(ResultInTreeText(), m_watch->TargetPath(), path));
        return;
    }
    emit DirectoriesChanged();
}

// Events are read also while a pass runs, so that the next pass has them.
// No pass starts while a report waits for the user: what made the pass due
// stays so meanwhile, and the first wake after it passes.
void WatchController::CheckForPass() {
    if (m_state == State::closed) return;
    m_watch->Poll(WindowWatch::Clock::now());
    // The poll keeps the mounts and the limits current, and what is being
    // written: what it found is said as it changes.
    ShowNotice();
    if (m_watch->FilesBeingWritten() != m_beingWritten) {
        m_beingWritten = m_watch->FilesBeingWritten();
        ShowStatus();
    }
    if (m_state == State::idle && !m_reportOpen && m_watch->IsPassDue(WindowWatch::Clock::now())) StartPass();
    WaitForNext();
}

void WatchController::WaitForNext() { m_watch->WaitForNext(m_state == State::idle && !m_reportOpen); }

void WatchController::StartPass() {
    PassJob job;
    job.pass = m_watch->MakePass(WindowWatch::Clock::now());
    m_passStop = job.stop;
    m_soFar = PassSoFar();
    m_post->progress.Set(m_soFar);
    m_progressShown = false;
    m_passClock.start();
    SetState(State::passing);
    m_progressTimer.start();
    m_post->passes.Put(std::move(job));
    emit PassAsked();
}

void WatchController::OnProgressed() {
    if (!IsPassRunning()) return;
    m_soFar = m_post->progress.Get();
    const PassSoFar& soFar = m_soFar;
    // The first file is shown as it starts; the rest as the timer comes.
    if (!m_progressShown && soFar.started > 0) ShowPassStatus();
}

void WatchController::ShowPassStatus() {
    if (m_state != State::passing) return;
    if (!m_progressShown) m_progressShown = m_soFar.started > 0 || m_passClock.elapsed() >= kQuietPass;
    const StatusText progress = m_progressShown ? ProgressText(m_soFar) : StatusText();
    const StatusText waits = m_pendingTarget ? TargetWaitsText() : StatusText();
    // A quiet pass leaves the line as it was.
    if (progress.IsEmpty() && waits.IsEmpty()) return;
    SetStatus(Beside(progress, waits));
}

void WatchController::OnPassFinished() {
    std::optional<FinishedPass> finished = m_post->finished.Take();
    if (!finished || !IsPassRunning()) return;
    const PassOutcome outcome = finished->outcome;
    m_progressTimer.stop();
    m_passStop.reset();
    m_watch->PassEnded(std::move(*finished), WindowWatch::Clock::now());
    if (m_state == State::closing) {
        if (m_watch->IsWatching()) m_watch->Stop();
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
        m_reportOpen = true;
        emit ReportNeeded(FromText(PassErrorText(error)), error.kind == PassError::memory);
        break;
    }
    WaitForNext();
}

// A pass that copied nothing and has nothing else to say leaves what the
// last copying pass said (or, before one, that the watch watches); the
// totals beside it are brought up to date either way.
void WatchController::ShowPassEnd(const PassOutcome& outcome) {
    const QTime ended = QTime::currentTime();
    const StatusText copied = CopiedText(outcome, ended);
    if (!copied.IsEmpty()) m_lastCopied = copied;
    // Before a result directory is chosen, none is missing: the pass that
    // found none has nothing to tell.
    const bool resultUnchosen = outcome.ending == PassOutcome::noResult && m_watch->ResultPath().empty();
    StatusText said = resultUnchosen ? StatusText() : PassEndText(outcome, ended);
    if (said.IsEmpty()) said = m_lastCopied.IsEmpty() ? ArmedText(m_watch->ReferenceTime()) : m_lastCopied;
    SetStatus(Beside(said, TotalsText(m_watch->Totals())));
}

void WatchController::ReportDismissed() {
    m_reportOpen = false;
    WaitForNext();
}

bool WatchController::RequestClose() {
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
    if (m_watch->IsWatching()) m_watch->Stop();
    SetState(State::closed);
    return true;
}

void WatchController::SetStatus(const StatusText& status) {
    m_baseStatus = status;
    ShowStatus();
}

void WatchController::ShowStatus() {
    const StatusText shown = Beside(m_baseStatus, BeingWrittenText(m_beingWritten));
    if (shown == m_status) return;
    m_status = shown;
    emit StatusChanged(shown);
}
