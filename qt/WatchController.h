// What the window's watch does between the user's choices and the passes,
// without a widget. Its state is one value: idle, arming, passing, closing
// (a pass asked to stop has not ended yet) or closed. The rules:
// - no pass starts while one runs, while a report waits for the user,
//   while the watch is armed, or once the window is closing;
// - a target chosen during a pass waits for the pass's end (the last one
//   chosen wins); one chosen during an arm stops that arm and arms the new
//   tree;
// - the window closes at once, unless a pass runs: that pass is asked to
//   stop, and ReadyToClose follows once it has.
// Arms and passes run on one worker object on a thread of its own
// (WatchWorker.h); the scheduler (WindowWatch.h) lives on this thread, reads
// the tree watch's events as they come, also during a pass, and says when a
// pass is due. The window shows what the controller signals and forwards
// what the user does; the tests drive it through the same calls and
// signals.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StatusText.h"
#include "WatchWorker.h"
#include "WindowWatch.h"

class WatchController : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,     // a pass may start when one is due
        arming,   // the worker arms the tree watch; no pass starts
        passing,  // the worker runs a pass
        closing,  // the pass has been asked to stop; the window ends once it has
        closed,   // the watch is stopped; nothing starts any more
    };
    Q_ENUM(State)

    // watch lets a test bring a watch of its own; by default the controller
    // makes one whose reference time is now.
    explicit WatchController(std::unique_ptr<WindowWatch> watch = nullptr, QObject* parent = nullptr);
    // Stops what the worker does and waits for its thread; the watch goes
    // after it.
    ~WatchController() override;

    WindowWatch& Watch() { return *m_watch; }
    State GetState() const { return m_state; }
    bool IsArming() const { return m_state == State::arming; }
    bool IsPassRunning() const { return m_state == State::passing || m_state == State::closing; }
    bool IsClosing() const { return m_state == State::closing || m_state == State::closed; }
    bool IsReportOpen() const { return m_reportOpen; }
    // The target chosen during the running pass, which is armed once it ends.
    const std::optional<std::string>& PendingTarget() const { return m_pendingTarget; }
    // What the status line shows: the watch's state, and beside it the files
    // still being written, which are collected once they are whole.
    const StatusText& Status() const { return m_status; }
    // What runs the arms and passes, on a thread of its own.
    const WatchWorker* Worker() const { return m_worker; }

    // A directory the user chose. An accepted target stops the watch and has
    // the worker arm it on the new tree, then starts the watch. A refusal
    // is told by ChoiceRefused and changes nothing.
    void ChooseTarget(const std::string& path);
    void ChooseResult(const std::string& path);
    // The watch woke (its events, or a time with a reason): what it found
    // is taken, and a pass starts if one is due and may.
    void CheckForPass();
    // The report that ReportNeeded asked for has been dismissed.
    void ReportDismissed();
    // True when the window may end now (the watch is stopped); otherwise the
    // running pass is asked to stop, and ReadyToClose follows once it has.
    bool RequestClose();

signals:
    // To the window.
    void StateChanged(WatchController::State state);
    // The paths to show have changed.
    void DirectoriesChanged();
    void ChoiceRefused(const QString& text);
    void StatusChanged(const StatusText& status);
    // What the watch cannot see by itself and does instead (polling, an
    // inotify limit), and the files and directories of the tree that could
    // not be read; empty when it sees every change and has read everything.
    void NoticeChanged(const QString& text);
    // A pass failed; no pass starts until ReportDismissed.
    void ReportNeeded(const QString& text, bool outOfMemory);
    void ReadyToClose();

    // To the worker, queued to its thread, each with its job in the post.
    void ArmAsked();
    void PassAsked();

private:
    void SetState(State state);
    void ApplyTarget(const std::string& path);
    void OnArmed();
    void StartPass();
    void OnProgressed();
    void OnPassFinished();
    // Waits for the watch's next wake, with its timer only while a pass
    // may start.
    void WaitForNext();
    void ShowPassStatus();
    void ShowPassEnd(const PassOutcome& outcome);
    void ShowNotice();
    void NoteUnreadable(const PassOutcome& outcome);
    void SetStatus(const StatusText& status);
    void ShowStatus();

    std::unique_ptr<WindowWatch> m_watch;
    std::shared_ptr<WorkerPost> m_post = std::make_shared<WorkerPost>();
    QThread m_workerThread;
    WatchWorker* m_worker;  // lives on m_workerThread, deleted as it ends

    State m_state = State::idle;
    std::optional<std::string> m_pendingTarget;
    // A fact beside the state, not one of its values: a report opens after
    // a pass has ended, and stays open while a pending target is armed or
    // the window closes. It only holds back new passes.
    bool m_reportOpen = false;

    quint64 m_armId = 0;  // of the arm asked for last; an older one's tree is let go of
    StopFlag m_armStop;   // of the arm under way
    StopFlag m_passStop;  // of the pass under way

    StatusText m_status;      // shown
    StatusText m_baseStatus;  // the state's, without the files being written
    int m_beingWritten = 0;
    StatusText m_lastCopied;  // what the last pass that copied anything copied, since the arm
    QString m_notice;
    // The files and directories of the tree the passes could not read, each
    // once, in the order they were first met, since the arm.
    std::vector<PassError> m_unreadable;
    std::map<std::string, size_t> m_unreadableAt;  // by path, the index in m_unreadable

    // The running pass's progress, shown a few times a second rather than
    // once per file, and not at all for a pass that copies nothing and is
    // over soon (a poll's pass every two seconds would make the line
    // flicker).
    PassSoFar m_soFar;
    QTimer m_progressTimer;
    QElapsedTimer m_passClock;
    bool m_progressShown = false;
};
