// The watch engine: the state of the watch and the collection pass that a
// signalled tick runs. It needs no window; the tick timer reaches it through
// SetWatchTimer and KillWatchTimer, which the dialog (or a test) provides.
#pragma once

#include "AfxTypes.h"
#include "CopyProgress.h"
#include "CString.h"
#include "CStringList.h"
#include "CTime.h"
#include "WatchTimer.h"

class CWatchEngine {
public:
    CWatchEngine() = default;
    virtual ~CWatchEngine() = default;
    CWatchEngine(const CWatchEngine&) = delete;
    CWatchEngine& operator=(const CWatchEngine&) = delete;

    // Directory choice rules. True when the proposal was accepted and stored
    // (an accepted target also restarts the watch); false when it was
    // refused, and then nothing has changed.
    bool ProposeResultDirectory(const CString& path);
    bool ProposeTargetDirectory(const CString& path);

    // Arms the notification on path's tree and sets the tick timer; neither
    // result is tested. The caller stops an earlier watch first.
    void StartWatch(const CString& path);
    // Kills the timer and closes the notification; m_hChange becomes null
    // only when the close succeeded.
    void StopWatch();
    // One tick: a poll of at most 1 ms (the POSIX notification answers from
    // its queue at once, whatever the limit), and for a signal a collection
    // pass followed by the re-arm. An error raised by the pass skips the
    // re-arm.
    void OnTimer(UINT nIDEvent);
    // The tick's first and last steps on their own, for a window that runs
    // the pass between them on another thread. PollChange is that poll:
    // true when the notification is signalled. RearmWatch clears the signal;
    // changes made since the poll keep it set.
    bool PollChange();
    void RearmWatch();
    // One collection pass, when the result directory exists.
    void CollectChanges();
    // The same pass over the given paths and reference time, reporting to
    // pProgress (which may be null). It reads no member, so it may run on
    // another thread while the owner keeps the watch.
    void CollectChanges(const CString& target, const CString& result, const CTime& since, CCopyProgress* pProgress);

    // Appends to list, in depth-first pre-order, every file below directory
    // whose last-write time is later than since.
    virtual void FindChangedFiles(const CString& directory, const CTime& since, CStringList& list);
    // Copies every file that FindChangedFiles lists, flat by bare name, into
    // result. Raises the file and memory errors of the file operations.
    void CopyChangedFiles(const CString& target, const CString& result, const CTime& since,
                          CCopyProgress* pProgress = nullptr);

    CString m_strResultDirectory;  // shown in the result edit
    CString m_strTargetDirectory;  // shown in the target edit
    CString m_strTargetPath;       // root of the watched tree
    CString m_strResultPath;       // directory that receives the copies
    HANDLE m_hChange = nullptr;    // armed notification, INVALID_HANDLE_VALUE after a failed arm
    UINT m_nTimer = 0;             // identifier that setting the timer returned
    CTime m_timeStart;             // reference time: later files are collected

protected:
    // Sets a repeating timer whose ticks reach OnTimer; returns its identifier.
    virtual UINT SetWatchTimer(UINT nIDEvent, UINT nElapse) = 0;
    virtual void KillWatchTimer(UINT nIDEvent) = 0;
};
