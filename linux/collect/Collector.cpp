#include "Collector.h"

#include <sys/statvfs.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <new>

#include "CollectionRules.h"
#include "CopyJobs.h"
#include "ErrorCause.h"
#include "FileClock.h"
#include "PathLookup.h"
#include "ProcessUmask.h"
#include "RelativePath.h"
#include "TemporaryFile.h"
#include "TreeMembership.h"

namespace {

// A file that found no room is tried again after this long even when the
// free space does not show it could fit now (a quota, which the free space
// does not tell).
constexpr int64_t kRoomRetry = 60 * kSecond;
// The copies a pass plans before it makes them: enough to keep the workers
// busy, few enough that their plans weigh little beside the index.
constexpr size_t kPlannedAtOnce = 1024;

int64_t MonotonicNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

Room RoomOf(const struct statvfs& fs) {
    return {static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize, static_cast<uint64_t>(fs.f_favail)};
}

// What stands for a path below the root where many are kept: a collision
// could at worst leave one file out of what is told.
uint64_t PathKey(const Candidate& candidate, const std::string& name) {
    const std::hash<std::string> hash;
    return hash(*candidate.directory) * 0x9e3779b97f4a7c15ull ^ hash(name);
}

// Whether events may have been lost for files whose copies are trusted:
// then no record is.
bool LosesEvents(EverythingReason reason) {
    return reason == EverythingReason::overflow || reason == EverythingReason::rootChanged ||
           reason == EverythingReason::mountChanged;
}

// The names a pass settles, each once, in byte order: those touched and,
// after a whole walk, every name of the index besides (a walk of the whole
// tree does not name them again); then the names whose copies the user
// changed ("quietly": they count in no figure of the tree's).
class NamesToSettle {
public:
    NamesToSettle(const std::set<std::string>& touched, const TreeIndex::ByName* every,
                  const std::set<std::string>& quiet)
        : m_touched(touched),
          m_every(every),
          m_quiet(quiet),
          m_nextTouched(touched.begin()),
          m_nextQuiet(quiet.begin()) {
        if (every != nullptr) {
            m_indexed.reserve(every->size());
            for (const auto& entry : *every)
                if (touched.count(entry.first) == 0) m_indexed.push_back(&entry.first);
            std::sort(m_indexed.begin(), m_indexed.end(),
                      [](const std::string* a, const std::string* b) { return *a < *b; });
        }
    }

    // The next name; false when none is left.
    bool Next(const std::string*& name, bool& quietly) {
        quietly = false;
        const bool touchedLeft = m_nextTouched != m_touched.end(), indexedLeft = m_nextIndexed < m_indexed.size();
        if (touchedLeft && (!indexedLeft || *m_nextTouched < *m_indexed[m_nextIndexed])) {
            name = &*m_nextTouched++;
            return true;
        }
        if (indexedLeft) {
            name = m_indexed[m_nextIndexed++];
            return true;
        }
        while (m_nextQuiet != m_quiet.end()) {
            name = &*m_nextQuiet++;
            quietly = true;
            if (m_touched.count(*name) == 0 && (m_every == nullptr || m_every->count(*name) == 0)) return true;
        }
        return false;
    }

    // Adds the names not given yet to names.
    void AddRestTo(std::set<std::string>& names) const {
        names.insert(m_nextTouched, m_touched.end());
        for (size_t k = m_nextIndexed; k < m_indexed.size(); ++k) names.insert(*m_indexed[k]);
        names.insert(m_nextQuiet, m_quiet.end());
    }

private:
    const std::set<std::string>& m_touched;
    const TreeIndex::ByName* m_every;
    const std::set<std::string>& m_quiet;
    std::set<std::string>::const_iterator m_nextTouched;
    std::vector<const std::string*> m_indexed;  // the index's names not touched, in byte order
    size_t m_nextIndexed = 0;
    std::set<std::string>::const_iterator m_nextQuiet;
};

}  // namespace

struct Collector::Pass {
    Collector& collector;
    const PassRequest& request;
    PassProgress* progress;
    PassOutcome& outcome;
    HeldDirectory target;
    HeldDirectory result;
    std::function<bool()> isStopRequested;
    unsigned int umask;
    Room room;  // in the result directory, once a copy found no room
    bool haveRoom;

    std::map<std::string, int> failedBefore;  // the last pass's errors that no name stands for, by path

    bool IsStopRequested() const { return isStopRequested(); }

    void AddError(const std::string& name, int error, const std::string& path) {
        PassError failure{PassError::file, error, path, false};
        const auto before = collector.m_failed.find(name);
        failure.repeated =
            before != collector.m_failed.end() && before->second.error == error && before->second.path == path;
        outcome.errors.push_back(failure);
        collector.m_failed[name] = failure;
    }

    // An error of the pass for no one name: a directory that could not be
    // held or walked.
    void AddPathError(int error, const std::string& path) {
        const auto before = failedBefore.find(path);
        outcome.errors.push_back(
            {PassError::file, error, path, before != failedBefore.end() && before->second == error});
        collector.m_pathFailures[path] = error;
        outcome.ending = PassOutcome::failed;
    }

    std::string InTree(const std::string& relative) const {
        return relative.empty() ? request.target : Joined(request.target, relative);
    }

    // Whether a file that found no room before may be tried now.
    bool MayTryAgain(const std::string& name, const FileState& source) {
        const auto wait = collector.m_roomWaits.find(name);
        if (wait == collector.m_roomWaits.end()) return true;
        if (wait->second.source != source) return true;  // another file now, or changed
        if (!haveRoom) room = RoomIn(result);
        haveRoom = true;
        return wait->second.MayFit(room, MonotonicNow());
    }

    // Takes the files of name that the file kept leaves out now: each pair
    // not told yet is told, and the files left out that were not before are
    // this pass's.
    void TakeNotKept(const std::string& name, const Candidate& kept, const std::vector<const Candidate*>& older) {
        std::vector<uint64_t> now;
        now.reserve(older.size());
        for (const Candidate* loser : older) now.push_back(PathKey(*loser, name));
        std::sort(now.begin(), now.end());
        const auto found = collector.m_notKept.find(name);
        NotKept* before = found == collector.m_notKept.end() ? nullptr : &found->second;
        const std::string keptRelative = RelativeOf(kept, name);
        const bool sameKept = before != nullptr && before->kept == keptRelative;
        for (const Candidate* loser : older) {
            const bool leftOutBefore =
                before != nullptr &&
                std::binary_search(before->files.begin(), before->files.end(), PathKey(*loser, name));
            if (!leftOutBefore) ++outcome.notKept;
            if (leftOutBefore && sameKept) continue;
            if (progress)
                progress->OnNotKept(Joined(request.target, keptRelative),
                                    Joined(request.target, RelativeOf(*loser, name)));
        }
        collector.m_notKeptNow += static_cast<int>(now.size()) - (before ? static_cast<int>(before->files.size()) : 0);
        if (now.empty()) {
            if (before) collector.m_notKept.erase(found);
            return;
        }
        NotKept& entry = before ? *before : collector.m_notKept[name];
        entry.kept = keptRelative;
        entry.files = std::move(now);
    }

    void ForgetNotKept(const std::string& name) {
        const auto found = collector.m_notKept.find(name);
        if (found == collector.m_notKept.end()) return;
        collector.m_notKeptNow -= static_cast<int>(found->second.files.size());
        collector.m_notKept.erase(found);
    }

    // Names the files of name that could not be read, each once while it
    // stays as it was.
    void TellUnreadable(const std::string& name, const CopyJob& job) {
        const auto found = collector.m_unreadableFiles.find(name);
        std::vector<std::pair<uint64_t, FileState>> now;
        for (const auto& [k, error] : job.unreadable) {
            const Candidate& file = job.At(k);
            const uint64_t key = PathKey(file, name);
            bool repeated = false;
            if (found != collector.m_unreadableFiles.end())
                for (const auto& [told, state] : found->second)
                    if (told == key && state == file.state) repeated = true;
            outcome.unreadable.push_back(
                {PassError::file, error, Joined(request.target, RelativeOf(file, name)), repeated});
            now.emplace_back(key, file.state);
        }
        if (now.empty()) {
            if (found != collector.m_unreadableFiles.end()) collector.m_unreadableFiles.erase(found);
        } else {
            collector.m_unreadableFiles[name] = std::move(now);
        }
    }

    // Whether the pass will copy a file for name, and how many bytes: its
    // newest file, unless that waits for room or its copy is known to hold
    // it. destinationMayHaveChanged: the result's watch cannot say that it
    // still holds what the collector left there.
    bool WillCopy(const std::string& name, bool destinationMayHaveChanged, uint64_t& bytes) {
        const CandidateList* found = collector.m_index.CandidatesOf(name);
        if (found == nullptr || found->empty()) return false;
        const Candidate* newest = &found->front();
        for (const Candidate& candidate : *found)
            if (IsPreferredOf(name, candidate, *newest)) newest = &candidate;
        if (!MayTryAgain(name, newest->state)) return false;
        const auto record = collector.m_records.find(name);
        if (record != collector.m_records.end() && record->second.trusted && record->second.source == newest->state &&
            record->second.sourceRelative == RelativeOf(*newest, name)) {
            if (!destinationMayHaveChanged) return false;
            FileState destination;
            if (result.GetEntry(name.c_str(), destination) == EntryKind::file && destination == record->second.written)
                return false;
        }
        bytes = newest->state.size;
        return true;
    }

    // Settles name where no copy is needed, or plans the copy that leaves
    // its destination as a full pass would: holding the newest of its
    // candidates that can be read.
    void PlanName(const std::string& name, bool quietly, std::vector<CopyJob>& jobs) {
        const CandidateList* found = collector.m_index.CandidatesOf(name);
        if (found == nullptr || found->empty()) {
            Forget(name);
            return;
        }
        CopyJob job;
        job.name = name;
        job.candidates = found;
        job.order.resize(found->size());
        for (uint32_t k = 0; k < job.order.size(); ++k) job.order[k] = k;
        std::sort(job.order.begin(), job.order.end(),
                  [&](uint32_t a, uint32_t b) { return IsPreferredOf(name, (*found)[a], (*found)[b]); });
        if (!quietly) outcome.listed += static_cast<int>(job.Count());

        const auto record = collector.m_records.find(name);
        if (record != collector.m_records.end()) {
            job.haveRecord = true;
            job.record = record->second;
        }
        const auto wait = collector.m_roomWaits.find(name);
        if (wait != collector.m_roomWaits.end()) {
            job.haveRoomWait = true;
            job.roomWaitSource = wait->second.source;
            job.roomWaitMayFit = MayTryAgain(name, wait->second.source);
        }
        jobs.push_back(std::move(job));
    }

    void Forget(const std::string& name) {
        collector.m_failed.erase(name);
        collector.m_roomWaits.erase(name);
        collector.m_unreadableFiles.erase(name);
        ForgetNotKept(name);
    }

    // Takes back what a copy job did.
    void Settle(CopyJob& job, bool quietly) {
        const std::string& name = job.name;
        const auto kept = [&] {
            std::vector<const Candidate*> older;
            older.reserve(job.Count() - job.kept - 1);
            for (size_t j = job.kept + 1; j < job.Count(); ++j) older.push_back(&job.At(j));
            TakeNotKept(name, job.At(job.kept), older);
        };
        if (job.result != CopyJob::Result::notRun && job.result != CopyJob::Result::stopped &&
            job.result != CopyJob::Result::destinationKept && job.result != CopyJob::Result::destinationForGood)
            TellUnreadable(name, job);
        switch (job.result) {
        case CopyJob::Result::notRun:
        case CopyJob::Result::stopped:
            outcome.ending = PassOutcome::stopped;
            return;
        case CopyJob::Result::upToDate:
            if (!quietly) ++outcome.upToDate;
            collector.m_failed.erase(name);
            kept();
            return;
        case CopyJob::Result::made:
            collector.m_records[name] = std::move(job.copy);
            collector.NoteRecordChanged(name);
            collector.m_failed.erase(name);
            collector.m_roomWaits.erase(name);
            ++outcome.copied;
            outcome.bytes += job.bytes;
            kept();
            return;
        case CopyJob::Result::waitingForRoom:
            ++outcome.waitingForRoom;
            return;
        case CopyJob::Result::nothing:
            // Every candidate unreadable or gone: nothing to collect.
            collector.m_failed.erase(name);
            ForgetNotKept(name);
            return;
        case CopyJob::Result::destinationKept:
            Forget(name);
            return;
        case CopyJob::Result::destinationForGood:
            return;
        case CopyJob::Result::failed:
            AddError(name, job.error, job.errorPath);
            if (IsNoRoomError(job.error)) {
                RoomWait& wait = collector.m_roomWaits[name];
                wait.source = job.failedSource;
                wait.wanted = job.error == EFBIG ? UINT64_MAX : job.failedSource.size;
                wait.atFailure = RoomIn(result);
                wait.failedAt = MonotonicNow();
                room = wait.atFailure;
                haveRoom = true;
            }
            return;
        }
    }
};

PassOutcome Collector::Run(const PassRequest& request, PassProgress* progress) noexcept {
    PassOutcome outcome;
    try {
        RunPass(request, progress, outcome);
    } catch (const std::bad_alloc&) {
        // The index may be half brought up to date, and names the pass did
        // not get to are not kept: the next pass walks the tree and looks at
        // every copy.
        m_index.Clear();
        m_resultWatch.Stop();
        outcome.ending = PassOutcome::failed;
        outcome.errors.push_back({PassError::memory, ENOMEM, {}, false});
    } catch (...) {
        // Progress reports are not meant to throw; one that does ends the
        // pass as a failure that names nothing.
        m_index.Clear();
        m_resultWatch.Stop();
        outcome.ending = PassOutcome::failed;
        outcome.errors.push_back({PassError::file, -1, {}, false});  // no system error: the text says an unexpected one
    }
    return outcome;
}

void Collector::RunPass(const PassRequest& request, PassProgress* progress, PassOutcome& outcome) {
    Pass pass{*this,
              request,
              progress,
              outcome,
              {},
              {},
              [progress] { return progress != nullptr && progress->IsStopRequested(); },
              ProcessUmask(),
              {},
              false,
              {}};
    pass.failedBefore.swap(m_pathFailures);

    // Without a result directory there is nothing to collect into; the
    // pass waits for one. Both paths were resolved when they were chosen; a
    // link on one now was put there since, and is not followed: it could
    // lead anywhere. A shortage of descriptors or memory says nothing of
    // either: it is an error of the pass, which the next tries again.
    FileState resultState;
    const int resultError = pass.result.Open(request.result, kLookupNoLinks);
    if (resultError == ELOOP) {
        outcome.ending = PassOutcome::resultRefused;
        outcome.refusal = PassOutcome::throughLink;
        return;
    }
    if (IsResourceShortage(resultError)) return pass.AddPathError(resultError, request.result);
    if (resultError != 0 || !pass.result.GetState(resultState)) {
        outcome.ending = PassOutcome::noResult;
        return;
    }
    // Held before the walk, the tree stays the directory its path named now
    // for the whole pass, whatever is renamed or linked meanwhile.
    FileState targetState;
    const int targetError = pass.target.Open(request.target, kLookupNoLinks);
    if (targetError == ELOOP) {
        outcome.ending = PassOutcome::targetRefused;
        outcome.refusal = PassOutcome::throughLink;
        return;
    }
    if (IsResourceShortage(targetError)) return pass.AddPathError(targetError, request.target);
    const bool haveTarget = targetError == 0 && pass.target.GetState(targetState);
    std::vector<FileIdentity> ancestry;
    if (!pass.result.GetAncestry(ancestry)) {
        const int error = errno;
        if (IsResourceShortage(error)) return pass.AddPathError(error, request.result);
        outcome.ending = PassOutcome::resultRefused;
        return;
    }
    if (haveTarget && IsInTree(targetState.identity, ancestry)) {
        outcome.ending = PassOutcome::resultRefused;
        return;
    }
    TakeDirectories(pass.result, resultState.identity, haveTarget ? targetState.identity : FileIdentity(), request);
    if (!haveTarget) {
        // A target that is gone lists nothing.
        m_index.Clear();
        if (progress) progress->OnListed(0, 0);
        return;
    }

    // What may hold something else now: the names the tree's changes touch,
    // and those whose destinations the user changed.
    std::set<std::string> touched;
    std::set<std::string> quiet;
    const bool resultKnown = m_resultWatch.TakeChangedNames(quiet);
    const bool whole = !request.changes || request.changes->IsEverything() || m_index.IsEmpty();
    // A copy is trusted no longer once an event for its source came after
    // the copy began: the write the copy may have cut through ended then.
    if (request.changes && LosesEvents(request.changes->Everything())) {
        for (auto& entry : m_records) entry.second.trusted = false;
        NoteAllRecordsChanged();
    } else if (request.changes) {
        for (auto& entry : m_records)
            if (entry.second.trusted && request.changes->Names(entry.second.sourceRelative)) {
                entry.second.trusted = false;
                NoteRecordChanged(entry.first);
            }
    }
    // The first walk of a tree is waited for, by the user and by what was
    // written meanwhile: it lists on as many threads as copy. Later whole
    // walks (a poll, an overflow, a limit) list on one, which costs the
    // least processor time, and on which the interval of the passes under
    // a limit is reckoned.
    const WalkRules rules{request.since, &m_exclusions, resultState.identity, pass.isStopRequested,
                          m_index.IsEmpty() ? m_workers : 1};
    switch (UpdateIndex(m_index, pass.target, whole ? nullptr : &*request.changes, rules, touched)) {
    case WalkEnding::stopped:
        // The index may be half brought up to date: the next pass walks it
        // all. The copies the user changed are still its to look at.
        m_index.Clear();
        m_unsettled.insert(quiet.begin(), quiet.end());
        outcome.ending = PassOutcome::stopped;
        return;
    case WalkEnding::resultMet:
        m_index.Clear();
        m_unsettled.insert(quiet.begin(), quiet.end());
        outcome.ending = PassOutcome::resultRefused;
        return;
    case WalkEnding::complete:
        break;
    }
    for (const WalkTrouble& unreadable : m_index.Unreadable())
        outcome.unreadable.push_back(
            {PassError::file, unreadable.error, pass.InTree(unreadable.relative), unreadable.repeated});
    for (const WalkTrouble& failure : m_index.Failures())
        pass.AddPathError(failure.error, pass.InTree(failure.relative));
    for (const auto& entry : m_failed) touched.insert(entry.first);
    for (const auto& entry : m_roomWaits) touched.insert(entry.first);
    // Names left unsettled by a pass that ended early are this pass's; what
    // this one does not get to is the next pass's.
    touched.insert(m_unsettled.begin(), m_unsettled.end());
    m_unsettled.clear();
    if (whole) {
        // A walk cut short forgets the index, and with it names whose files
        // have gone since: what is told of a name is settled again.
        for (const auto& entry : m_notKept) touched.insert(entry.first);
        for (const auto& entry : m_unreadableFiles) touched.insert(entry.first);
    }
    if (!resultKnown) {
        if (!whole)
            for (const auto& entry : m_index.Named()) touched.insert(entry.first);
        for (const auto& entry : m_records) touched.insert(entry.first);
    }
    const TreeIndex::ByName* every = whole ? &m_index.Named() : nullptr;

    // A part of the tree that could not be walked may hold a newer file of
    // any name: none is settled until it is walked.
    if (m_index.IsIncomplete()) {
        NamesToSettle(touched, every, quiet).AddRestTo(m_unsettled);
        if (progress) progress->OnListed(0, 0);
        outcome.ending = PassOutcome::failed;
        return;
    }

    uint64_t toCopyBytes = 0;
    int toCopy = 0;
    {
        NamesToSettle names(touched, every, quiet);
        const std::string* name = nullptr;
        bool quietly = false;
        while (names.Next(name, quietly)) {
            uint64_t bytes = 0;
            if (!m_index.IsUnlooked(*name) &&
                pass.WillCopy(*name, !resultKnown || quietly || quiet.count(*name) > 0, bytes)) {
                ++toCopy;
                toCopyBytes += bytes;
            }
        }
    }
    if (progress) progress->OnListed(toCopy, toCopyBytes);
    const CopyContext context{pass.target, pass.result,       request.target,          request.result,
                              pass.umask,  request.unwatched, request.unwatchedSettle, progress};
    // Names are planned, copied and settled a batch at a time: a pass over
    // many names holds the plans, and the candidates they copy, of a few.
    std::vector<CopyJob> jobs;
    std::vector<bool> quietJobs;
    auto plan = [&](const std::string& name, bool quietly) {
        // Its files could not all be looked at: it is the next pass's.
        if (m_index.IsUnlooked(name)) {
            m_unsettled.insert(name);
            return;
        }
        const size_t before = jobs.size();
        pass.PlanName(name, quietly, jobs);
        if (jobs.size() != before) quietJobs.push_back(quietly);
    };
    NamesToSettle names(touched, every, quiet);
    // Keeps for the next pass the names of a pass that ends early: the
    // batch's not settled, and those not planned yet.
    auto keepTheRest = [&](size_t settled) {
        for (size_t i = settled; i < jobs.size(); ++i) m_unsettled.insert(jobs[i].name);
        names.AddRestTo(m_unsettled);
    };
    for (;;) {
        jobs.clear();
        quietJobs.clear();
        const std::string* name = nullptr;
        bool quietly = false;
        while (jobs.size() < kPlannedAtOnce && names.Next(name, quietly)) plan(*name, quietly);
        if (pass.IsStopRequested()) {
            outcome.ending = PassOutcome::stopped;
            return keepTheRest(0);
        }
        if (jobs.empty()) break;
        CopyBatch(jobs, context);
        for (size_t i = 0; i < jobs.size(); ++i) {
            pass.Settle(jobs[i], quietJobs[i]);
            if (jobs[i].result == CopyJob::Result::notRun || jobs[i].result == CopyJob::Result::stopped)
                m_unsettled.insert(jobs[i].name);
        }
        if (outcome.ending == PassOutcome::stopped) return keepTheRest(jobs.size());
    }
    if (!outcome.errors.empty()) outcome.ending = PassOutcome::failed;
}

void Collector::CopyBatch(std::vector<CopyJob>& jobs, const CopyContext& context) const {
    RunCopyJobs(jobs, context, m_workers);
    // Copies side by side race for the room left: one too large for it may
    // have crowded out others that fit alone. Those are tried once more, one
    // at a time, as one worker would have made them.
    if (m_workers <= 1) return;
    std::vector<CopyJob> again;
    std::vector<size_t> at;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].result == CopyJob::Result::failed && IsNoRoomError(jobs[i].error)) {
            again.push_back(jobs[i]);
            again.back().result = CopyJob::Result::notRun;
            at.push_back(i);
        }
    if (again.size() <= 1) return;
    RunCopyJobs(again, context, 1);
    for (size_t k = 0; k < again.size(); ++k) jobs[at[k]] = std::move(again[k]);
}

WalkEnding Collector::UpdateIndex(TreeIndex& index, const HeldDirectory& root, const ChangeSet* changes,
                                  const WalkRules& rules, std::set<std::string>& touched) {
    if (changes == nullptr) return index.Rebuild(root, rules);
    return index.Update(root, *changes, rules, touched);
}

void Collector::RestoreRecords(const FileIdentity& result, int64_t since,
                               const std::vector<std::pair<std::string, CopyRecord>>& records) {
    m_records.clear();
    m_records.insert(records.begin(), records.end());
    m_result = result;
    m_since = since;
    m_target = FileIdentity();
    m_haveDirectories = true;
    m_index.Clear();
    MarkRecordsKept();
}

void Collector::NoteRecordChanged(const std::string& name) {
    if (m_allRecordsChanged) return;
    m_changedRecords.insert(name);
    // A list of more than half the records costs about what all of them
    // cost, and without a keeper it would grow with every name copied.
    if (m_changedRecords.size() > m_records.size() / 2) NoteAllRecordsChanged();
}

Room RoomIn(const HeldDirectory& directory) {
    struct statvfs fs;
    return fstatvfs(directory.Fd(), &fs) == 0 ? RoomOf(fs) : Room();
}

Room RoomAt(const std::string& path) {
    struct statvfs fs;
    return statvfs(path.c_str(), &fs) == 0 ? RoomOf(fs) : Room();
}

bool Collector::RoomWait::MayFit(const Room& now, int64_t monotonicNow) const {
    if (wanted == UINT64_MAX) return false;
    if (monotonicNow - failedAt >= kRoomRetry) return true;
    return now.bytes >= wanted && now.files > 0 && (now.bytes > atFailure.bytes || now.files > atFailure.files);
}

bool Collector::CouldTakeAWaitingFile(const Room& room) const { return CouldTakeOneOf(RoomWaits(), room); }

std::vector<Collector::RoomWait> Collector::RoomWaits() const {
    std::vector<RoomWait> waits;
    waits.reserve(m_roomWaits.size());
    for (const auto& entry : m_roomWaits) waits.push_back(entry.second);
    return waits;
}

bool Collector::CouldTakeOneOf(const std::vector<RoomWait>& waits, const Room& room) {
    const int64_t now = MonotonicNow();
    for (const RoomWait& wait : waits)
        if (wait.MayFit(room, now)) return true;
    return false;
}

void Collector::TakeDirectories(const HeldDirectory& result, const FileIdentity& resultIdentity,
                                const FileIdentity& targetIdentity, const PassRequest& request) {
    const bool sameResult = m_haveDirectories && resultIdentity == m_result && request.since == m_since;
    const bool sameTree = sameResult && targetIdentity == m_target && request.exclusions == m_exclusions;
    if (!sameResult) {
        if (!m_records.empty()) NoteAllRecordsChanged();
        m_records.clear();
        m_failed.clear();
        m_roomWaits.clear();
        // A collector killed in the middle of a copy may leave a temporary
        // file; the first pass into a result directory clears such files
        // away.
        RemoveAbandonedTemporaryFiles(result);
        m_resultWatch.Watch(result);
    } else if (!m_resultWatch.IsWatching()) {
        m_resultWatch.Watch(result);
    }
    if (!sameTree) {
        m_index.Clear();
        m_unsettled.clear();
        m_notKept.clear();
        m_notKeptNow = 0;
        m_unreadableFiles.clear();
    }
    m_result = resultIdentity;
    m_target = targetIdentity;
    m_since = request.since;
    m_exclusions = request.exclusions;
    m_haveDirectories = true;
}
