// What the window's watch does between the user's choices and the passes,
// without a widget: when a pass may start (none while one runs, while a
// report waits for the user, or once the window is closing), a target chosen
// during a pass waiting for its end, the pass's progress and outcome as
// status texts, a failed pass's report, and a close that waits for the pass
// to stop. The window shows what it signals and forwards what the user
// does; its tests drive it through the same calls and signals.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "ArmThread.h"
#include "PassThread.h"
#include "WindowWatch.h"

class CWatchController : public QObject {
    Q_OBJECT
public:
    // pWatch lets a test bring a watch of its own; by default the controller
    // makes one whose reference time is now.
    explicit CWatchController(std::unique_ptr<CWindowWatch> pWatch = nullptr, QObject* pParent = nullptr);
    // The pass thread stops and waits for a running pass; the watch goes
    // after it.
    ~CWatchController() override;

    CWindowWatch& Watch() { return *m_pWatch; }
    CPassThread& PassThread() { return m_pass; }
    bool IsPassRunning() const { return m_bPassRunning; }
    bool IsArming() const { return m_bArming; }
    bool IsReportOpen() const { return m_bReportOpen; }
    bool IsClosing() const { return m_bClosing; }
    QString StatusText() const { return m_strStatus; }

    // A directory the user chose. An accepted target stops the watch and
    // arms it on the new tree off this thread, then sets the tick timer; a
    // target chosen during a pass waits for its end. A refusal is told by
    // ChoiceRefused and changes nothing.
    void ChooseTarget(const std::string& path);
    void ChooseResult(const std::string& path);
    // One tick of the watch timer.
    void OnTimer();
    // The report that ReportNeeded asked for has been dismissed.
    void ReportDismissed();
    // True when the window may end now (the watch is stopped); otherwise the
    // running pass is asked to stop, and ReadyToClose follows once it has.
    bool RequestClose();

signals:
    // The paths to show have changed.
    void DirectoriesChanged();
    void ChoiceRefused(const QString& text);
    void StatusChanged(const QString& text);
    // What the watch cannot see by itself and does instead (polling, an
    // inotify limit); empty when it sees every change.
    void NoticeChanged(const QString& text);
    // A pass failed; no pass starts until ReportDismissed.
    void ReportNeeded(const QString& text, bool bMemory);
    void ReadyToClose();

private:
    void ApplyTarget(const std::string& path);
    void OnArmed();
    void ShowNotice();
    void StartPass();
    void OnPassFinished(const PassOutcome& outcome);
    void ShowProgress();
    void SetStatus(const QString& text);

    std::unique_ptr<CWindowWatch> m_pWatch;
    CPassThread m_pass;
    CArmThread m_arm;
    bool m_bPassRunning = false;
    bool m_bArming = false;
    bool m_bRearmPending = false;  // another target was chosen while the arm ran
    bool m_bReportOpen = false;
    bool m_bClosing = false;
    bool m_bTargetPending = false;
    std::string m_strPendingTarget;
    QString m_strStatus;
    QString m_strNotice;

    // Progress of the running pass, shown a few times a second rather than
    // once per file.
    QTimer m_progressTimer;
    int m_nListed = -1;
    int m_nCopied = 0;
    QString m_strCurrentFile;
};
