#include "PassScheduler.h"

#include <algorithm>

#include "ErrorCause.h"
#include "FileClock.h"
#include "HeldDirectory.h"
#include "PathLookup.h"
#include "TemporaryFile.h"
#include "TreeMembership.h"

namespace {

// Passes under an inotify limit take at most this share of the time.
constexpr int kLimitShare = 10;
constexpr std::chrono::minutes kLongestLimitInterval{10};
constexpr int kLimitSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300};

std::string Resolved(const std::string& path) {
    std::string resolved;
    if (ResolvePath(path, resolved) != 0) resolved = path;
    return resolved;
}

}  // namespace

bool PassScheduler::ChooseResult(const std::string& path) {
    if (!m_targetPath.empty() && IsTreeMemberNow(m_resolvedTarget, path)) return false;
    // Resolved once, now: what the user chose through a link is the
    // directory it named now, and a link that turns up on the path later is
    // not followed.
    m_resultPath = path;
    m_resolvedResult = Resolved(path);
    // A run killed in the middle of a copy may have left a temporary file;
    // it goes now rather than at the first change.
    HeldDirectory result;
    if (result.Open(m_resolvedResult, kLookupNoLinks) == 0) RemoveAbandonedTemporaryFiles(result);
    return true;
}

bool PassScheduler::ChooseTarget(const std::string& path) {
    if (!m_resultPath.empty() && IsTreeMemberNow(path, m_resolvedResult)) return false;
    m_targetPath = path;
    m_resolvedTarget = Resolved(path);
    return true;
}

int PassScheduler::ArmTreeWatch(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                                std::unique_ptr<TreeWatch>& watch) {
    TreeWatchOptions options;
    options.stop = stop;
    // The target was resolved when it was chosen: a link on its path now
    // was put there since.
    options.followLinksToRoot = false;
    if (!exclusions.IsEmpty())
        options.isExcluded = [exclusions](const std::string& relative) { return exclusions.Excludes(relative, true); };
    return TreeWatch::Arm(target, options, watch);
}

void PassScheduler::WatchWith(std::unique_ptr<TreeWatch> watch, Clock::time_point now) {
    m_tree = std::move(watch);
    m_treeLent = false;
    m_watching = true;
    m_inFlight.Clear();
    m_pending.Clear();
    m_beingWritten.clear();
    // What was written while the tree was being armed, or while no watch
    // ran, has no event: the first pass looks at the whole tree, which the
    // index may still know from a watch before this one.
    m_passOwed = true;
    m_armedAnew = true;
    m_nextPoll = now + std::chrono::seconds(PollSeconds());
    m_nextLook = now + m_timing.lookAgain;
}

void PassScheduler::StopWatching() {
    m_tree.reset();
    m_treeLent = false;
    m_watching = false;
    m_inFlight.Clear();
    m_pending.Clear();
    m_beingWritten.clear();
}

void PassScheduler::SetPollInterval(int seconds, Clock::time_point now) {
    m_pollSeconds = seconds < 0 ? -1 : seconds;
    m_nextPoll = now + std::chrono::seconds(PollSeconds());
}

bool PassScheduler::IsPolling() const {
    if (!m_tree && !m_treeLent) return false;
    return m_pollSeconds > 0 || (m_pollSeconds < 0 && !BlindParts().empty());
}

int PassScheduler::PollSeconds() const { return m_pollSeconds > 0 ? m_pollSeconds : kDetectedPollSeconds; }

std::vector<BlindPart> PassScheduler::BlindParts() const {
    if (m_treeLent) return m_lentBlindParts;
    return m_tree ? m_tree->BlindParts() : std::vector<BlindPart>();
}

WatchLimit PassScheduler::Limit(int* error) const {
    if (m_tree) return m_tree->Limit(error);
    if (error != nullptr) *error = m_treeLent ? m_lentLimitError : 0;
    return m_treeLent ? m_lentLimit : WatchLimit::none;
}

int PassScheduler::LimitSeconds() const {
    return static_cast<int>(
        std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(m_limitInterval).count()));
}

int PassScheduler::EventDescriptor() const { return m_tree ? m_tree->EventDescriptor() : -1; }

int PassScheduler::MountsDescriptor() const { return m_tree ? m_tree->MountsDescriptor() : -1; }

void PassScheduler::Poll(Clock::time_point now, bool mountsSignalled) {
    if (!m_tree) return;
    m_tree->Poll(mountsSignalled);
    TakeFromTree(now);
    ReleaseWritten(now);
    if (!m_tree->IsPathWatched()) m_nextLook = now + m_timing.lookAgain;
}

void PassScheduler::AddChanges(const ChangeSet& changes, Clock::time_point at) {
    if (changes.IsEmpty()) return;
    if (m_pending.IsEmpty()) {
        m_firstChange = m_lastChange = at;
    } else {
        m_firstChange = std::min(m_firstChange, at);
        m_lastChange = std::max(m_lastChange, at);
    }
    m_pending.Merge(changes);
}

void PassScheduler::TakeFromTree(Clock::time_point now) {
    ChangeSet changes = m_tree->TakeChanges();
    for (const FileWrite& write : m_tree->TakeFileWrites()) {
        if (write.state != FileWrite::done) {
            const auto [held, fresh] = m_beingWritten.try_emplace(write.relative, BeingWritten{now, now});
            held->second.lastWrite = now;
            if (write.state == FileWrite::writing) held->second.written = true;
            // What an earlier poll gathered of it waits with it.
            if (fresh) m_pending.UnmarkFile(write.relative);
        } else if (m_beingWritten.erase(write.relative) != 0) {
            // Whole now: whatever its events said counts from here on.
            changes.MarkFile(ParentOfRelative(write.relative), write.relative.substr(write.relative.rfind('/') + 1));
        }
    }
    for (const auto& entry : m_beingWritten) changes.UnmarkFile(entry.first);
    if (!changes.IsEmpty()) {
        // A copy that begins in the tick of its file's change is not trusted
        // (CollectionRules.h), and would be made again: the pass waits for
        // the file clock's next tick.
        m_changeFileTime = std::max(m_changeFileTime, FileClockNow());
        m_fileClockTicked = std::max(m_fileClockTicked, now + std::chrono::nanoseconds(FileClockTickLeft()));
    }
    AddChanges(changes, now);
}

PassScheduler::Clock::time_point PassScheduler::ReleaseDue(const BeingWritten& file) const {
    if (!file.written) return file.lastWrite + m_timing.madeSettle;
    return std::min(file.lastWrite + m_timing.fileSettle, file.since + m_timing.longestHold);
}

int64_t PassScheduler::FileClockNow() const { return m_fileClock ? m_fileClock() : FileTimeNow(); }

int PassScheduler::FilesBeingWritten() const {
    return static_cast<int>(std::count_if(m_beingWritten.begin(), m_beingWritten.end(),
                                          [](const auto& entry) { return entry.second.written; }));
}

void PassScheduler::ReleaseWritten(Clock::time_point now) {
    for (auto it = m_beingWritten.begin(); it != m_beingWritten.end();) {
        const Clock::time_point due = ReleaseDue(it->second);
        if (now < due) {
            ++it;
            continue;
        }
        // Quiet, or written for long: copied as it stands, and held again
        // at its next write. It counts as a change made when it was due.
        ChangeSet released;
        released.MarkFile(ParentOfRelative(it->first), it->first.substr(it->first.rfind('/') + 1));
        AddChanges(released, due);
        it = m_beingWritten.erase(it);
    }
}

PassScheduler::Clock::time_point PassScheduler::BurstDue() const {
    return std::min(std::max(m_lastChange + m_timing.burstSettle, m_fileClockTicked),
                    m_firstChange + m_timing.longestGather);
}

PassScheduler::Clock::time_point PassScheduler::NextWake() const {
    if (!m_watching || m_passRunning) return Clock::time_point::max();
    if (m_passOwed) return Clock::time_point::min();
    Clock::time_point wake = Clock::time_point::max();
    auto soonest = [&](Clock::time_point at) { wake = std::min(wake, at); };
    if (IsLimited())
        soonest(m_lastPassEnd + m_limitInterval);
    else if (!m_pending.IsEmpty())
        soonest(BurstDue());
    if (m_retryDue) soonest(m_retryAt);
    if (IsPolling()) soonest(m_nextPoll);
    for (const auto& entry : m_beingWritten) soonest(ReleaseDue(entry.second) + m_timing.burstSettle);
    if (!m_roomWaits.empty() || m_waitingForResult || m_waitingForTarget || (m_tree && !m_tree->IsPathWatched()))
        soonest(m_nextLook);
    return wake;
}

bool PassScheduler::IsPassDue(Clock::time_point now) {
    if (!m_watching || m_passRunning) return false;
    ReleaseWritten(now);
    bool due = false;
    // Under a limit every poll says "everything"; passes then come only as
    // often as keeps them cheap.
    if (IsLimited()) {
        due = now >= m_lastPassEnd + m_limitInterval;
    } else if (!m_pending.IsEmpty() && now >= BurstDue()) {
        // The coarse clock moves at the timer's interrupt, which may come
        // late: looked at once more a millisecond on, unless the burst has
        // waited as long as any may.
        due = FileClockNow() > m_changeFileTime || now >= m_firstChange + m_timing.longestGather;
        if (!due) m_fileClockTicked = now + std::chrono::milliseconds(1);
    }
    if (m_passOwed) due = true;
    if (m_retryDue && now >= m_retryAt) due = true;
    // On a tree the kernel sees whole, polling costs one look at an empty
    // list.
    if (!due && IsPolling() && now >= m_nextPoll) due = true;
    // Looked at only while waiting, so that nothing else costs more than
    // the events.
    const bool looks = !m_roomWaits.empty() || m_waitingForResult || m_waitingForTarget;
    if (!due && !m_roomWaits.empty()) due = Collector::CouldTakeOneOf(m_roomWaits, RoomAt(m_resolvedResult));
    if (!due && m_waitingForResult) due = Differ(LookAtResult(), m_resultSeen);
    // A directory put back on the target's path in place of a link may be
    // the tree itself again, with no event.
    if (!due && m_waitingForTarget) due = Differ(LookAtTarget(), m_targetSeen);
    if (looks) m_nextLook = now + m_timing.lookAgain;
    return due;
}

ScheduledPass PassScheduler::MakePass(Clock::time_point now) {
    ScheduledPass pass;
    PassRequest& request = pass.request;
    request.target = m_resolvedTarget;
    request.result = m_resolvedResult;
    request.since = m_referenceTime;
    request.exclusions = m_exclusions;
    m_passStarted = now;
    m_passRunning = true;
    if (!m_tree) {
        // A dead watch sees nothing: every pass looks at everything, and no
        // event tells of a copy made while its source was written.
        request.unwatched = {""};
        request.unwatchedSettle = kSecond;
        return pass;
    }
    m_inFlight.Merge(m_pending);
    m_pending.Clear();
    // Files only made so far go with any pass: a link or a node is whole,
    // and a file its writer has not written yet is copied again once it is.
    for (auto it = m_beingWritten.begin(); it != m_beingWritten.end();) {
        if (it->second.written) {
            ++it;
            continue;
        }
        m_inFlight.MarkFile(ParentOfRelative(it->first), it->first.substr(it->first.rfind('/') + 1));
        it = m_beingWritten.erase(it);
    }
    // A limit first: that pass watches the tree again, and trusts no event.
    if (IsLimited()) m_inFlight.MarkEverything(EverythingReason::limit);
    if (m_armedAnew) m_inFlight.MarkEverything(EverythingReason::armed);
    m_armedAnew = false;
    if (now >= m_nextPoll && IsPolling()) {
        if (m_pollSeconds > 0) {
            m_inFlight.MarkEverything(EverythingReason::polled);
        } else {
            for (const BlindPart& part : m_tree->BlindParts()) m_inFlight.MarkSubtree(part.relative);
        }
    }
    request.changes = m_inFlight;
    for (const BlindPart& part : m_tree->BlindParts()) request.unwatched.push_back(part.relative);
    request.unwatchedSettle = static_cast<int64_t>(PollSeconds()) * kSecond;
    if (m_inFlight.Everything() == EverythingReason::limit) {
        request.unwatched = {""};
        request.unwatchedSettle = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::max<std::chrono::milliseconds>(m_limitInterval, std::chrono::seconds(1)))
                                      .count();
        // The pass tries to watch the whole tree again, on its own thread.
        m_lentBlindParts = m_tree->BlindParts();
        m_lentLimit = m_tree->Limit(&m_lentLimitError);
        pass.lentTree = std::move(m_tree);
        m_treeLent = true;
    }
    return pass;
}

void PassScheduler::PassEnded(FinishedPass finished, Clock::time_point now) {
    m_passRunning = false;
    if (m_treeLent) {
        m_tree = std::move(finished.lentTree);
        m_treeLent = false;
    }
    m_lastPassEnd = now;
    // A tenth of the time at most, measured on the pass just made, in steps
    // that a notice can say without changing at every pass.
    const auto wanted = std::chrono::duration_cast<std::chrono::milliseconds>((now - m_passStarted) * kLimitShare);
    m_limitInterval = kLongestLimitInterval;
    for (const int step : kLimitSteps)
        if (std::chrono::seconds(step) >= wanted) {
            m_limitInterval = std::chrono::seconds(step);
            break;
        }
    const PassOutcome& outcome = finished.outcome;
    ++m_totals.passes;
    m_totals.copied += outcome.copied;
    m_totals.bytes += outcome.bytes;
    m_totals.notKept = finished.notKeptNow;
    m_totals.notCollected += outcome.NotCollected();
    m_roomWaits = std::move(finished.roomWaits);
    m_nextLook = now + m_timing.lookAgain;
    if (outcome.ending == PassOutcome::stopped) {
        // What it was run for is due again, with whatever came since.
        m_inFlight.Merge(m_pending);
        m_pending = std::move(m_inFlight);
        m_inFlight.Clear();
        if (!m_pending.IsEmpty()) m_passOwed = true;
        return;
    }
    // A pass that could not look at the tree leaves what changed in it to
    // the next that can, which may find the same directories: what was
    // written meanwhile is told by nothing else.
    m_waitingForResult = outcome.ending == PassOutcome::noResult || outcome.ending == PassOutcome::resultRefused;
    m_waitingForTarget = outcome.ending == PassOutcome::targetRefused;
    if (!m_waitingForResult && !m_waitingForTarget) m_inFlight.Clear();
    m_passOwed = false;
    // Files that could not be copied are tried again a while later; files
    // waiting for room, once it is there.
    m_retryDue = outcome.ending == PassOutcome::failed &&
                 std::any_of(outcome.errors.begin(), outcome.errors.end(), [](const PassError& error) {
                     return error.kind == PassError::memory || !IsNoRoomError(error.error);
                 });
    m_retryAt = now + m_timing.retry;
    m_nextPoll = now + std::chrono::seconds(PollSeconds());
    if (m_waitingForResult) m_resultSeen = LookAtResult();
    if (m_waitingForTarget) m_targetSeen = LookAtTarget();
}

PassScheduler::DirectorySeen PassScheduler::LookAt(const std::string& resolved) {
    DirectorySeen seen;
    HeldDirectory directory;
    FileState state;
    if (directory.Open(resolved, kLookupNoLinks) == 0 && directory.GetState(state)) {
        seen.exists = true;
        seen.identity = state.identity;
    }
    return seen;
}
