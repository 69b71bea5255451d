#include "Collector.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "CollectionRules.h"
#include "CopyData.h"
#include "FileClock.h"
#include "PathLookup.h"
#include "ProcessUmask.h"
#include "SourceFile.h"
#include "TemporaryFile.h"
#include "TreeMembership.h"

namespace {

// A path for the user: directory, one '/', and the rest.
std::string Joined(const std::string& directory, const std::string& rest) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    return path + rest;
}

void Fail(PassOutcome& outcome, int error, const std::string& path) {
    outcome.ending = PassOutcome::failed;
    outcome.error.kind = PassError::file;
    outcome.error.error = error;
    outcome.error.path = path;
}

// Errors of putting a copy in place that say the copy's disk is in trouble,
// rather than that this one destination cannot take it.
bool IsWriteFault(int error) { return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG; }

}  // namespace

struct Collector::Pass {
    Collector& collector;
    const PassRequest& request;
    PassProgress* progress;
    PassOutcome& outcome;
    HeldDirectory target;
    HeldDirectory result;
    std::vector<ListedFile> listed;
    std::function<bool()> isStopRequested;
    unsigned int umask = ProcessUmask();

    bool IsStopRequested() const { return isStopRequested(); }

    // Leaves name's destination as a full pass would: holding the last of
    // its candidates (in scan order) that can be read and is not empty.
    // False when the pass has ended here.
    bool SettleName(const char* name, const std::vector<size_t>& candidates) {
        FileState destination;
        const EntryKind existing = result.GetEntry(name, destination);
        // What a full pass could not open as its destination stays as it
        // is: a directory, a link, anything but a file, a read-only file.
        if (existing != EntryKind::missing && existing != EntryKind::file) return true;
        if (existing == EntryKind::file && (destination.mode & 0222) == 0) return true;

        const auto record = collector.m_records.find(name);
        for (size_t k = candidates.size(); k-- > 0;) {
            const ListedFile& file = listed[candidates[k]];
            if (file.state.size == 0) continue;  // an empty file is passed over
            if (record != collector.m_records.end() && record->second.trusted && record->second.source == file.state &&
                existing == EntryKind::file && destination == record->second.written) {
                ++outcome.upToDate;
                return true;
            }
            const int64_t startedAt = FileTimeNow();
            SourceFile source;
            if (source.Open(target, file.relative) != 0) continue;  // passed over, as by a full pass
            if (source.StateAtOpen().size == 0) continue;
            return Copy(name, file, source, startedAt);
        }
        return true;
    }

    bool Copy(const char* name, const ListedFile& file, const SourceFile& source, int64_t startedAt) {
        const std::string sourcePath = Joined(request.target, file.relative);
        if (progress) progress->OnFileStarted(sourcePath);
        TemporaryFile copy;
        // Passed over, as a destination that cannot be opened is.
        if (copy.Create(result, CopyMode(source.StateAtOpen().mode, umask)) != 0) return true;
        uint64_t copied = 0;
        CopyDataOptions options{isStopRequested, {}, &collector.m_scratch};
        if (progress) options.onPiece = [this](uint64_t bytes) { progress->OnBytesCopied(bytes); };
        const CopyFailure failure = CopyFileData(source, copy.Fd(), options, copied);
        if (failure.error == ECANCELED) {
            outcome.ending = PassOutcome::stopped;
            return false;
        }
        if (failure.error != 0) {
            Fail(outcome, failure.error, failure.onSource ? sourcePath : Joined(request.result, name));
            return false;
        }
        FileState written;
        const int error = copy.PutInPlace(name, written);
        if (error != 0) {
            if (!IsWriteFault(error)) return true;  // the destination became something else meanwhile
            Fail(outcome, error, Joined(request.result, name));
            return false;
        }
        FileState after;
        const bool trusted = source.GetStateNow(after) && after == source.StateAtOpen() &&
                             IsSettledBefore(after.changed, startedAt) && written.identity != FileIdentity();
        collector.m_records[name] = {source.StateAtOpen(), written, trusted};
        const uint64_t bytes = written.identity != FileIdentity() ? written.size : copied;
        ++outcome.copied;
        outcome.bytes += bytes;
        if (progress) progress->OnFileCopied(sourcePath, name, bytes);
        return true;
    }
};

PassOutcome Collector::Run(const PassRequest& request, PassProgress* progress) noexcept {
    PassOutcome outcome;
    try {
        RunPass(request, progress, outcome);
    } catch (const std::bad_alloc&) {
        outcome.ending = PassOutcome::failed;
        outcome.error = PassError();
        outcome.error.kind = PassError::memory;
    } catch (...) {
        // Progress reports are not meant to throw; one that does ends the
        // pass as a failure that names nothing.
        outcome.ending = PassOutcome::failed;
        outcome.error = PassError();
        outcome.error.kind = PassError::file;
        outcome.error.error = -1;  // no system error: the text says an unexpected one
    }
    return outcome;
}

void Collector::RunPass(const PassRequest& request, PassProgress* progress, PassOutcome& outcome) {
    Pass pass{*this, request, progress, outcome,
              {},    {},      {},       [progress] {
                  return progress != nullptr && progress->IsStopRequested(); }};

    // Without a result directory there is nothing to collect into; the
    // pass waits for one.
    // The result's path was resolved when it was chosen; a link on it now
    // was put there since, and is not followed: it could lead anywhere.
    FileState resultState;
    const int resultError = pass.result.Open(request.result, kLookupNoLinks);
    if (resultError == ELOOP) {
        outcome.ending = PassOutcome::resultRefused;
        outcome.refusal = PassOutcome::throughLink;
        return;
    }
    if (resultError != 0 || !pass.result.GetState(resultState)) {
        outcome.ending = PassOutcome::noResult;
        return;
    }
    // Held before the scan, the tree stays the directory its path named now
    // for the whole pass, whatever is renamed or linked meanwhile.
    FileState targetState;
    const bool haveTarget = pass.target.Open(request.target, 0) == 0 && pass.target.GetState(targetState);
    std::vector<FileIdentity> ancestry;
    if (!pass.result.GetAncestry(ancestry) || (haveTarget && IsInTree(targetState.identity, ancestry))) {
        outcome.ending = PassOutcome::resultRefused;
        return;
    }
    TakeResult(pass.result, resultState.identity, request.since);
    if (!haveTarget) {
        // A target that is gone lists nothing.
        if (progress) progress->OnListed(0, 0);
        return;
    }

    switch (ListChanged(pass.target, request.since, resultState.identity, pass.isStopRequested, pass.listed)) {
    case ScanEnding::stopped:
        outcome.ending = PassOutcome::stopped;
        return;
    case ScanEnding::resultMet:
        outcome.ending = PassOutcome::resultRefused;
        return;
    case ScanEnding::complete:
        break;
    }
    outcome.listed = static_cast<int>(pass.listed.size());
    uint64_t listedBytes = 0;
    for (const ListedFile& file : pass.listed) listedBytes += file.state.size;
    if (progress) progress->OnListed(outcome.listed, listedBytes);

    // Each name is settled once, where its last file stands in scan order:
    // what a full pass copies under a name before that is replaced within
    // the same pass.
    std::unordered_map<std::string_view, std::vector<size_t>> byName;
    for (size_t i = 0; i < pass.listed.size(); ++i) byName[pass.listed[i].Name()].push_back(i);
    for (size_t i = 0; i < pass.listed.size(); ++i) {
        const char* name = pass.listed[i].Name();
        const std::vector<size_t>& candidates = byName[name];
        if (candidates.back() != i) continue;
        if (pass.IsStopRequested()) {
            outcome.ending = PassOutcome::stopped;
            return;
        }
        if (!pass.SettleName(name, candidates)) return;
    }
}

ScanEnding Collector::ListChanged(const HeldDirectory& root, int64_t since, const FileIdentity& result,
                                  const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed) {
    return ScanTree(root, since, result, isStopRequested, listed);
}

void Collector::TakeResult(const HeldDirectory& result, const FileIdentity& identity, int64_t since) {
    if (m_haveRecords && identity == m_recordsResult && since == m_recordsSince) return;
    m_records.clear();
    m_recordsResult = identity;
    m_recordsSince = since;
    m_haveRecords = true;
    // A collector killed in the middle of a copy may leave a temporary
    // file; the first pass into a result directory clears such files away.
    RemoveAbandonedTemporaryFiles(result);
}
