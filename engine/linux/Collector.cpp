#include "Collector.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "CException.h"
#include "FileCopy.h"
#include "TreeMembership.h"
#include "TreeScan.h"

namespace {

constexpr int64_t kSecond = 1000000000;

// A path for the user: directory, one '/', and the rest.
CString Joined(const CString& directory, const char* pszRest) {
    CString path = directory;
    if (path.IsEmpty() || path.GetAt(path.GetLength() - 1) != '/') path += '/';
    return path + pszRest;
}

void Fail(PassOutcome& outcome, int nError, const CString& path) {
    outcome.ending = PassOutcome::failed;
    outcome.error.kind = PassError::file;
    outcome.error.nCause = CFileException::OsErrorToException(nError);
    outcome.error.lOsError = nError;
    outcome.error.strPath = path;
}

// Errors of putting a copy in place that say the copy's disk is in trouble,
// rather than that this one destination cannot take it.
bool IsWriteFault(int nError) { return nError == ENOSPC || nError == EDQUOT || nError == EIO || nError == EFBIG; }

}  // namespace

unsigned int CopyMode(unsigned int nSourceMode, unsigned int nUmask) { return 0600 | (nSourceMode & 0066 & ~nUmask); }

bool IsSettledBefore(int64_t nChanged, int64_t startedAt) {
    const int64_t margin = nChanged % kSecond == 0 ? 2 * kSecond : 0;
    return nChanged + margin < startedAt;
}

struct CCollector::Pass {
    CCollector& collector;
    const PassRequest& request;
    CPassProgress* pProgress;
    PassOutcome& outcome;
    CHeldDirectory target;
    CHeldDirectory result;
    std::vector<ListedFile> listed;
    std::function<bool()> isStopRequested;
    unsigned int nUmask = ProcessUmask();

    bool IsStopRequested() const { return isStopRequested(); }

    // Leaves name's destination as a full pass would: holding the last of
    // its candidates (in scan order) that can be read and is not empty.
    // False when the pass has ended here.
    bool SettleName(const char* name, const std::vector<size_t>& candidates) {
        CFileState destination;
        const EntryKind existing = result.GetEntry(name, destination);
        // What a full pass could not open as its destination stays as it
        // is: a directory, a link, anything but a file, a read-only file.
        if (existing != EntryKind::missing && existing != EntryKind::file) return true;
        if (existing == EntryKind::file && (destination.nMode & 0222) == 0) return true;

        const auto record = collector.m_records.find(name);
        for (size_t k = candidates.size(); k-- > 0;) {
            const ListedFile& file = listed[candidates[k]];
            if (file.state.nSize == 0) continue;  // an empty file is passed over
            if (record != collector.m_records.end() && record->second.bTrusted &&
                record->second.source == file.state && existing == EntryKind::file &&
                destination == record->second.written) {
                ++outcome.nUpToDate;
                return true;
            }
            const int64_t startedAt = FileTimeNow();
            CSourceFile source;
            if (source.Open(target, file.strRelative.c_str()) != 0) continue;  // passed over, as by a full pass
            if (source.StateAtOpen().nSize == 0) continue;
            return Copy(name, file, source, startedAt);
        }
        return true;
    }

    bool Copy(const char* name, const ListedFile& file, const CSourceFile& source, int64_t startedAt) {
        const CString sourcePath = Joined(request.strTarget, file.strRelative.c_str());
        if (pProgress) pProgress->OnFileStarted(sourcePath);
        CPartialCopy copy;
        // Passed over, as a destination that cannot be opened is.
        if (copy.Create(result, CopyMode(source.StateAtOpen().nMode, nUmask), nUmask) != 0) return true;
        const CopyFailure failure = copy.CopyFrom(source, collector.m_scratch, isStopRequested);
        if (failure.nError == ECANCELED) {
            outcome.ending = PassOutcome::stopped;
            return false;
        }
        if (failure.nError != 0) {
            Fail(outcome, failure.nError, failure.bOnSource ? sourcePath : Joined(request.strResult, name));
            return false;
        }
        CFileState written;
        const int error = copy.Commit(name, written);
        if (error != 0) {
            if (!IsWriteFault(error)) return true;  // the destination became something else meanwhile
            Fail(outcome, error, Joined(request.strResult, name));
            return false;
        }
        CFileState after;
        const bool bTrusted = source.GetStateNow(after) && after == source.StateAtOpen() &&
                              IsSettledBefore(after.nChanged, startedAt) && written.identity != CFileIdentity();
        collector.m_records[name] = {source.StateAtOpen(), written, bTrusted};
        const uint64_t nBytes = written.identity != CFileIdentity() ? written.nSize : copy.BytesCopied();
        ++outcome.nCopied;
        outcome.nBytes += nBytes;
        if (pProgress) pProgress->OnFileCopied(sourcePath, name, nBytes);
        return true;
    }
};

PassOutcome CCollector::Run(const PassRequest& request, CPassProgress* pProgress) noexcept {
    PassOutcome outcome;
    try {
        RunPass(request, pProgress, outcome);
    } catch (const std::bad_alloc&) {
        outcome.ending = PassOutcome::failed;
        outcome.error = PassError();
        outcome.error.kind = PassError::memory;
    } catch (const CMemoryException&) {
        outcome.ending = PassOutcome::failed;
        outcome.error = PassError();
        outcome.error.kind = PassError::memory;
    } catch (...) {
        // Progress reports are not meant to throw; one that does ends the
        // pass as a failure that names nothing.
        outcome.ending = PassOutcome::failed;
        outcome.error = PassError();
        outcome.error.kind = PassError::file;
        outcome.error.nCause = CFileException::generic;
    }
    return outcome;
}

void CCollector::RunPass(const PassRequest& request, CPassProgress* pProgress, PassOutcome& outcome) {
    Pass pass{*this, request, pProgress, outcome, {}, {}, {}, [pProgress] {
                  return pProgress != nullptr && pProgress->IsStopRequested();
              }};

    // Without a result directory there is nothing to collect into; the
    // pass waits for one.
    // The result's path was resolved when it was chosen; a link on it now
    // was put there since, and is not followed: it could lead anywhere.
    CFileState resultState;
    const int resultError = pass.result.OpenWithoutLinks(request.strResult);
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
    CFileState targetState;
    const bool bTarget = pass.target.Open(request.strTarget) == 0 && pass.target.GetState(targetState);
    std::vector<CFileIdentity> ancestry;
    if (!pass.result.GetAncestry(ancestry) || (bTarget && IsInTree(targetState.identity, ancestry))) {
        outcome.ending = PassOutcome::resultRefused;
        return;
    }
    TakeResult(pass.result, resultState.identity, request.timeSince);
    if (!bTarget) {
        // A target that is gone lists nothing.
        if (pProgress) pProgress->OnListed(0);
        return;
    }

    switch (ListChanged(pass.target, request.timeSince, resultState.identity, pass.isStopRequested, pass.listed)) {
    case ScanEnding::stopped:
        outcome.ending = PassOutcome::stopped;
        return;
    case ScanEnding::resultMet:
        outcome.ending = PassOutcome::resultRefused;
        return;
    case ScanEnding::complete:
        break;
    }
    outcome.nListed = static_cast<int>(pass.listed.size());
    if (pProgress) pProgress->OnListed(outcome.nListed);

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

ScanEnding CCollector::ListChanged(const CHeldDirectory& root, const CTime& since, const CFileIdentity& result,
                                   const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed) {
    return ScanTree(root, since, result, isStopRequested, listed);
}

void CCollector::TakeResult(const CHeldDirectory& result, const CFileIdentity& identity, const CTime& since) {
    if (m_bHaveRecords && identity == m_recordsResult && since == m_recordsSince) return;
    m_records.clear();
    m_recordsResult = identity;
    m_recordsSince = since;
    m_bHaveRecords = true;
    // A collector killed in the middle of a copy leaves its temporary file;
    // the first pass into a result directory clears such files away.
    std::vector<std::string> abandoned;
    result.ForEachEntry(
        [&](const char* name, EntryKind kind, const CFileState&) {
            if (kind == EntryKind::file && IsAbandonedTemporaryCopy(name)) abandoned.emplace_back(name);
            return true;
        },
        IsTemporaryCopyName);
    for (const std::string& name : abandoned) result.RemoveFile(name.c_str());
}
