#include "LinuxWatch.h"

#include "HeldDirectory.h"
#include "PathLookup.h"
#include "TreeMembership.h"

bool LinuxWatch::ProposeResultDirectory(const std::string& path) {
    if (!m_targetPath.empty() && IsTreeMemberNow(m_targetPath, path)) return false;
    // Resolved once, now: what the user chose through a link is the
    // directory it named now, and a link that turns up on the path later is
    // not followed.
    std::string resolved;
    if (ResolvePath(path, resolved) != 0) resolved = path;
    m_resultPath = path;
    m_resolvedResult = resolved;
    return true;
}

bool LinuxWatch::ProposeTargetDirectory(const std::string& path) {
    if (!m_resultPath.empty() && IsTreeMemberNow(path, m_resolvedResult)) return false;
    m_targetPath = path;
    return true;
}

void LinuxWatch::RestartWatch() {
    if (m_watching) StopWatch();
    std::unique_ptr<TreeWatch> tree;
    ArmTreeWatch(m_targetPath, nullptr, tree);
    StartWatchWith(std::move(tree));
}

int LinuxWatch::ArmTreeWatch(const std::string& target, const std::atomic<bool>* stop,
                             std::unique_ptr<TreeWatch>& watch) {
    TreeWatchOptions options;
    options.stop = stop;
    return TreeWatch::Arm(target, options, watch);
}

void LinuxWatch::StartWatchWith(std::unique_ptr<TreeWatch> watch) {
    m_tree = std::move(watch);
    m_watching = true;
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

bool LinuxWatch::IsPassDue() {
    if (!m_watching) return false;
    // Polled first, whatever else makes the pass due: the poll also keeps
    // the tree watch's watches current with the tree.
    bool due = m_tree && m_tree->Poll();
    if (m_passOwed) due = true;
    // On a tree the kernel sees whole, polling costs one look at an empty
    // list.
    if (!due && Clock::now() >= m_nextPoll && IsPolling()) due = true;
    // Looked at only while waiting, so the idle tick stays one poll.
    if (!due && m_waitingForResult) {
        const ResultSeen now = LookAtResult();
        due = now.exists != m_resultSeen.exists || now.identity != m_resultSeen.identity;
    }
    return due;
}

PassRequest LinuxWatch::MakePassRequest() {
    if (m_tree) m_inFlight.Merge(m_tree->TakeChanges());
    return {m_targetPath, m_resolvedResult, m_referenceTime};
}

PassOutcome LinuxWatch::RunPass(const PassRequest& request, PassProgress* progress) {
    return m_collector.Run(request, progress);
}

void LinuxWatch::PassEnded(const PassOutcome& outcome) {
    ++m_totals.passes;
    m_totals.copied += outcome.copied;
    m_totals.bytes += outcome.bytes;
    if (outcome.ending == PassOutcome::completed) m_totals.notKept = outcome.notKept;
    if (outcome.ending == PassOutcome::failed || outcome.ending == PassOutcome::stopped) {
        if (m_tree) m_tree->PutBack(m_inFlight);
        m_inFlight.Clear();
        return;
    }
    m_inFlight.Clear();
    m_passOwed = false;
    m_nextPoll = Clock::now() + std::chrono::seconds(PollSeconds());
    m_waitingForResult = outcome.ending == PassOutcome::noResult || outcome.ending == PassOutcome::resultRefused;
    if (m_waitingForResult) m_resultSeen = LookAtResult();
}

bool LinuxWatch::Tick(PassProgress* progress, PassOutcome& outcome) {
    if (!IsPassDue()) return false;
    outcome = RunPass(MakePassRequest(), progress);
    PassEnded(outcome);
    return true;
}

LinuxWatch::ResultSeen LinuxWatch::LookAtResult() const {
    ResultSeen seen;
    HeldDirectory result;
    FileState state;
    if (result.Open(m_resolvedResult, kLookupNoLinks) == 0 && result.GetState(state)) {
        seen.exists = true;
        seen.identity = state.identity;
    }
    return seen;
}
