#include "LinuxWatch.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "HeldDirectory.h"
#include "PathLookup.h"
#include "TemporaryFile.h"
#include "TreeMembership.h"

namespace {

constexpr int64_t kSecond = 1000000000;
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

bool LinuxWatch::ProposeResultDirectory(const std::string& path) {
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

bool LinuxWatch::ProposeTargetDirectory(const std::string& path) {
    if (!m_resultPath.empty() && IsTreeMemberNow(path, m_resolvedResult)) return false;
    m_targetPath = path;
    m_resolvedTarget = Resolved(path);
    return true;
}

void LinuxWatch::RestartWatch() {
    if (m_watching) StopWatch();
    std::unique_ptr<TreeWatch> tree;
    ArmTreeWatch(m_resolvedTarget, m_exclusions, nullptr, tree);
    StartWatchWith(std::move(tree));
}

int LinuxWatch::ArmTreeWatch(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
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

void LinuxWatch::StartWatchWith(std::unique_ptr<TreeWatch> watch) {
    m_tree = std::move(watch);
    m_watching = true;
    m_inFlight.Clear();
    // What was written while the tree was being armed, or while no watch
    // ran, has no event: the first pass looks at the whole tree, which the
    // index may still know from a watch before this one.
    m_passOwed = true;
    m_armedAnew = true;
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
}

void LinuxWatch::StopWatch() {
    m_tree.reset();
    m_watching = false;
    m_inFlight.Clear();
}

void LinuxWatch::RequestPass() { m_passOwed = true; }

void LinuxWatch::SetPollInterval(int seconds) {
    m_pollSeconds = seconds < 0 ? -1 : seconds;
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
}

bool LinuxWatch::IsPolling() const {
    if (!m_tree) return false;
    return m_pollSeconds > 0 || (m_pollSeconds < 0 && !m_tree->BlindParts().empty());
}

int LinuxWatch::PollSeconds() const { return m_pollSeconds > 0 ? m_pollSeconds : kDetectedPollSeconds; }

std::vector<BlindPart> LinuxWatch::BlindParts() const {
    return m_tree ? m_tree->BlindParts() : std::vector<BlindPart>();
}

WatchLimit LinuxWatch::Limit(int* error) const {
    if (m_tree) return m_tree->Limit(error);
    if (error != nullptr) *error = 0;
    return WatchLimit::none;
}

int LinuxWatch::LimitSeconds() const {
    return static_cast<int>(
        std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(m_limitInterval).count()));
}

bool LinuxWatch::IsPassDue() {
    if (!m_watching) return false;
    // Polled first, whatever else makes the pass due: the poll also keeps
    // the tree watch's watches current with the tree.
    bool due = m_tree && m_tree->Poll();
    // Under a limit every poll says "everything"; passes then come only as
    // often as keeps them cheap.
    if (due && IsLimited() && Clock::now() < m_lastPassEnd + m_limitInterval) due = false;
    if (m_passOwed || m_retryDue) due = true;
    // On a tree the kernel sees whole, polling costs one look at an empty
    // list.
    if (!due && Clock::now() >= m_nextPoll && IsPolling()) due = true;
    if (!due && m_collector.IsWaitingForRoom()) due = m_collector.CouldTakeAWaitingFile(RoomAt(m_resolvedResult));
    // Looked at only while waiting, so the idle tick stays one poll.
    if (!due && m_waitingForResult) due = Differ(LookAtResult(), m_resultSeen);
    // A directory put back on the target's path in place of a link may be
    // the tree itself again, with no event.
    if (!due && m_waitingForTarget) due = Differ(LookAtTarget(), m_targetSeen);
    return due;
}

PassRequest LinuxWatch::MakePassRequest() {
    PassRequest request;
    request.target = m_resolvedTarget;
    request.result = m_resolvedResult;
    request.since = m_referenceTime;
    request.exclusions = m_exclusions;
    m_passStarted = Clock::now();
    if (!m_tree) {
        // A dead watch sees nothing: every pass looks at everything, and no
        // event tells of a copy made while its source was written.
        request.unwatched = {""};
        request.unwatchedSettle = kSecond;
        return request;
    }
    m_inFlight.Merge(m_tree->TakeChanges());
    if (m_armedAnew) m_inFlight.MarkEverything(EverythingReason::armed);
    m_armedAnew = false;
    if (Clock::now() >= m_nextPoll && IsPolling()) {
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
                                      std::max<std::chrono::milliseconds>(m_limitInterval, kTickPeriod))
                                      .count();
    }
    return request;
}

PassOutcome LinuxWatch::RunPass(const PassRequest& request, PassProgress* progress) {
    // On the pass's thread: the walk it takes is no tick's to wait for.
    if (m_tree && request.changes && request.changes->Everything() == EverythingReason::limit)
        m_tree->WatchAgainIfLimited();
    return m_collector.Run(request, progress);
}

void LinuxWatch::PassEnded(const PassOutcome& outcome) {
    const Clock::time_point now = Clock::now();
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
    ++m_totals.passes;
    m_totals.copied += outcome.copied;
    m_totals.bytes += outcome.bytes;
    m_totals.notKept = m_collector.NotKeptNow();
    m_totals.notCollected += outcome.NotCollected();
    if (outcome.ending == PassOutcome::stopped) {
        if (m_tree) m_tree->PutBack(m_inFlight);
        m_inFlight.Clear();
        return;
    }
    // A pass that could not look at the tree leaves what changed in it to
    // the next that can, which may find the same directories: what was
    // written meanwhile is told by nothing else.
    m_waitingForResult = outcome.ending == PassOutcome::noResult || outcome.ending == PassOutcome::resultRefused;
    m_waitingForTarget = outcome.ending == PassOutcome::targetRefused;
    if (!m_waitingForResult && !m_waitingForTarget) m_inFlight.Clear();
    m_passOwed = false;
    // Files that could not be copied are tried again at the next tick;
    // files waiting for room, once it is there.
    m_retryDue = outcome.ending == PassOutcome::failed &&
                 std::any_of(outcome.errors.begin(), outcome.errors.end(), [](const PassError& error) {
                     return error.kind == PassError::memory ||
                            (error.error != ENOSPC && error.error != EDQUOT && error.error != EFBIG);
                 });
    m_nextPoll = now + std::chrono::seconds(PollSeconds());
    if (m_waitingForResult) m_resultSeen = LookAtResult();
    if (m_waitingForTarget) m_targetSeen = LookAtTarget();
}

bool LinuxWatch::Tick(PassProgress* progress, PassOutcome& outcome) {
    if (!IsPassDue()) return false;
    outcome = RunPass(MakePassRequest(), progress);
    PassEnded(outcome);
    return true;
}

SavedWatch LinuxWatch::StateToKeep() const {
    SavedWatch saved;
    saved.target = m_resolvedTarget;
    saved.result = m_resolvedResult;
    saved.resultIdentity = m_collector.ResultIdentity();
    saved.since = m_referenceTime;
    saved.records.assign(m_collector.Records().begin(), m_collector.Records().end());
    std::sort(saved.records.begin(), saved.records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return saved;
}

void LinuxWatch::RestoreState(const SavedWatch& saved) {
    m_collector.RestoreRecords(saved.resultIdentity, m_referenceTime, saved.records);
}

LinuxWatch::DirectorySeen LinuxWatch::LookAt(const std::string& resolved) {
    DirectorySeen seen;
    HeldDirectory directory;
    FileState state;
    if (directory.Open(resolved, kLookupNoLinks) == 0 && directory.GetState(state)) {
        seen.exists = true;
        seen.identity = state.identity;
    }
    return seen;
}
