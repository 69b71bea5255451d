#include "CopyJobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "CollectionRules.h"
#include "CopyData.h"
#include "ErrorCause.h"
#include "FileClock.h"
#include "RelativePath.h"
#include "SourceFile.h"
#include "TemporaryFile.h"

namespace {

constexpr int kMostWorkers = 4;
// From this size a copy costs far more than a look at its destination.
constexpr uint64_t kLookedAtFirstFrom = 64 * 1024;

// Errors of putting a copy in place that say its destination became
// something no pass could write meanwhile (a directory, say).
bool IsDestinationForGood(int error) { return error == EISDIR || error == ENOTDIR || error == ELOOP; }

// The progress of the pass, told by one worker at a time.
class SharedProgress {
public:
    explicit SharedProgress(PassProgress* progress) : m_progress(progress) {}
    bool IsStopRequested() {
        if (m_progress == nullptr) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress->IsStopRequested();
    }
    template <typename Call>
    void Tell(const Call& call) {
        if (m_progress == nullptr) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        call(*m_progress);
    }

private:
    PassProgress* m_progress;
    std::mutex m_mutex;
};

struct Copier {
    const CopyContext& context;
    SharedProgress& progress;
    std::vector<char> scratch;  // where the kernel will not copy by itself

    int64_t SettleMargin(const std::string& relative) const {
        for (const std::string& part : context.unwatched)
            if (IsBelowOrAt(relative, part)) return context.unwatchedSettle;
        return 0;
    }

    // Looks at what the destination holds: false, with the job's result
    // set, when it is something no copy replaces. What a full pass could
    // not open as its destination stays as it is: a directory, a link,
    // anything but a file, a read-only file.
    bool LookAtDestination(CopyJob& job) {
        job.destinationLooked = true;
        const EntryKind existing = context.result.GetEntry(job.name.c_str(), job.destination);
        if ((existing != EntryKind::missing && existing != EntryKind::file) ||
            (existing == EntryKind::file && (job.destination.mode & 0222) == 0)) {
            job.result = CopyJob::Result::destinationKept;
            return false;
        }
        job.destinationIsFile = existing == EntryKind::file;
        return true;
    }

    void Run(CopyJob& job) {
        // The destination is looked at before the copy where that may spare
        // it: a copy of ours may be there and up to date, or the copy is
        // large beside a lookup. Elsewhere the link that puts the copy in
        // place tells whether the name is free, and what holds it is looked
        // at only when it is not: a lookup of a name not there yet takes the
        // directory's lock, and the copies put in place beside it wait.
        job.destinationLooked = job.destinationIsFile = false;
        job.unreadable.clear();
        if (job.haveRecord && !LookAtDestination(job)) return;
        for (size_t k = 0; k < job.Count(); ++k) {
            const Candidate& file = job.At(k);
            job.kept = k;
            if (job.haveRecord && job.record.trusted && job.record.source == file.state && job.destinationIsFile &&
                job.destination == job.record.written) {
                job.result = CopyJob::Result::upToDate;
                return;
            }
            if (job.haveRoomWait && !job.roomWaitMayFit && file.state == job.roomWaitSource) {
                job.result = CopyJob::Result::waitingForRoom;
                return;
            }
            if (!job.destinationLooked && file.state.size >= kLookedAtFirstFrom && !LookAtDestination(job)) return;
            const std::string relative = RelativeOf(file, job.name);
            const int64_t startedAt = FileTimeNow();
            SourceFile source;
            const int error = source.Open(context.target, relative);
            if (error == 0) {
                Copy(job, relative, source, startedAt);
                return;
            }
            switch (KindOfOpenFailure(error)) {
            case OpenFailure::gone:
                continue;  // no longer there: passed over, as by a full pass
            case OpenFailure::refused:
                job.unreadable.emplace_back(k, error);
                continue;  // the next newest stands in for it, as in a full pass
            case OpenFailure::other:
                // A shortage or a fault for the moment: no older file
                // stands in for it, the name waits for the next pass.
                job.result = CopyJob::Result::failed;
                job.error = error;
                job.errorPath = Joined(context.targetPath, relative);
                job.failedSource = file.state;
                return;
            }
        }
        job.result = CopyJob::Result::nothing;
    }

    void Fail(CopyJob& job, const SourceFile& source, int error, const std::string& path) {
        job.result = CopyJob::Result::failed;
        job.error = error;
        job.errorPath = path;
        job.failedSource = source.StateAtOpen();
    }

    void Copy(CopyJob& job, const std::string& relative, const SourceFile& source, int64_t startedAt) {
        const std::string sourcePath = Joined(context.targetPath, relative);
        const std::string destinationPath = Joined(context.resultPath, job.name);
        progress.Tell([&](PassProgress& p) { p.OnFileStarted(sourcePath); });
        TemporaryFile copy;
        int error = copy.Create(context.result, CopyMode(source.StateAtOpen().mode, context.umask));
        if (error != 0) return Fail(job, source, error, destinationPath);
        uint64_t copied = 0;
        CopyDataOptions options;
        options.isStopRequested = [this] { return progress.IsStopRequested(); };
        options.onPiece = [this](uint64_t bytes) { progress.Tell([&](PassProgress& p) { p.OnBytesCopied(bytes); }); };
        options.scratch = &scratch;
        const CopyFailure failure = CopyFileData(source, copy.Fd(), options, copied);
        if (failure.error == ECANCELED) {
            job.result = CopyJob::Result::stopped;
            return;
        }
        if (failure.error != 0)
            return Fail(job, source, failure.error, failure.onSource ? sourcePath : destinationPath);
        FileState written;
        // Unless the destination was looked at, the link says whether it is free.
        error = job.destinationLooked ? EEXIST : copy.PutInPlaceIfFree(job.name.c_str(), written);
        if (error == EEXIST) {
            if (!job.destinationLooked && !LookAtDestination(job)) return;  // the copy goes with it
            error = copy.PutInPlace(job.name.c_str(), written);
        }
        if (error != 0) {
            if (IsDestinationForGood(error)) {
                job.result = CopyJob::Result::destinationForGood;
                return;
            }
            // A temporary file removed from under the copy is no fault of
            // the destination's.
            if (!copy.LostName().empty()) return Fail(job, source, error, Joined(context.resultPath, copy.LostName()));
            return Fail(job, source, error, destinationPath);
        }
        FileState after;
        job.copy.source = source.StateAtOpen();
        job.copy.sourceRelative = relative;
        job.copy.written = written;
        job.copy.trusted = source.GetStateNow(after) && after == source.StateAtOpen() &&
                           IsSettledBefore(after.changed + SettleMargin(relative), startedAt) &&
                           written.identity != FileIdentity();
        job.bytes = written.identity != FileIdentity() ? written.size : copied;
        job.result = CopyJob::Result::made;
        progress.Tell([&](PassProgress& p) { p.OnFileCopied(sourcePath, job.name, job.bytes); });
    }
};

}  // namespace

int CopyWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(cores == 0 ? 1 : std::min<unsigned>(cores, kMostWorkers));
}

void RunCopyJobs(std::vector<CopyJob>& jobs, const CopyContext& context, int workers) {
    SharedProgress progress(context.progress);
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            Copier copier{context, progress, {}};
            for (;;) {
                if (stopped.load() || progress.IsStopRequested()) {
                    stopped.store(true);
                    return;
                }
                const size_t at = next.fetch_add(1);
                if (at >= jobs.size()) return;
                copier.Run(jobs[at]);
                if (jobs[at].result == CopyJob::Result::stopped) stopped.store(true);
            }
        } catch (...) {
            // Memory ran out, or a progress call threw: the others stop, and
            // the pass hears of it on its own thread.
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            stopped.store(true);
        }
    };
    const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), jobs.size());
    std::vector<std::thread> pool;
    for (size_t i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // those that could be had copy, this thread among them
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}
