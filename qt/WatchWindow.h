// The program's window: the Windows main dialog's content in its order
// (target label, field and "....."; result label, field and "....."; "&Exit"),
// with a status line under it. It owns the watch engine and drives its tick:
// the poll and the re-arm on this thread, the pass between them on a worker
// thread, so the window keeps answering while files are copied.
#pragma once

#include <QDialog>
#include <QTime>
#include <QTimer>
#include <memory>

#include "CString.h"
#include "PassWorker.h"
#include "WindowEngine.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class CWatchWindow : public QDialog {
    Q_OBJECT
public:
    // pEngine lets a test bring an engine of its own; by default the window
    // makes a plain one.
    explicit CWatchWindow(std::unique_ptr<CWindowEngine> pEngine = nullptr, QWidget* pParent = nullptr);
    ~CWatchWindow() override;

    CWindowEngine& Engine() { return *m_pEngine; }
    CPassWorker& PassWorker() { return m_pass.Worker(); }
    bool IsPassRunning() const { return m_pass.IsRunning(); }
    bool IsReportOpen() const { return m_bReportOpen; }
    QString StatusText() const;
    QAction* AboutAction() const { return m_pAboutAction; }

    // Exit, Esc and the close button end here. During a pass the window asks
    // the pass to stop after its current file and closes once it has ended.
    void done(int nResult) override;

public slots:
    // One tick of the watch timer, with the identifier it was set with.
    void OnTimer(unsigned int nIDEvent);
    void OnBrowseTarget();
    void OnBrowseResult();
    void OnAbout();

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void BuildContent();
    void OpenPicker(bool bTarget);
    void OnDirectoryChosen(bool bTarget, const QString& path);
    void ApplyChoice(bool bTarget, const CString& strPath);
    void UpdateData();
    void StartPass();
    void OnPassFinished(const PassOutcome& outcome);
    void Report(const PassOutcome& outcome);
    void ShowProgress();
    void ShowContextMenuForFocus();
    void PopUpMenu(QMenu* pMenu, const QPoint& globalPos);
    void SetStatus(const QString& text);

    std::unique_ptr<CWindowEngine> m_pEngine;
    CPassThread m_pass;

    QLineEdit* m_pTargetEdit = nullptr;
    QLineEdit* m_pResultEdit = nullptr;
    QPushButton* m_pBrowseTarget = nullptr;
    QPushButton* m_pBrowseResult = nullptr;
    QPushButton* m_pExit = nullptr;
    QLabel* m_pStatusLine = nullptr;
    QAction* m_pAboutAction = nullptr;

    // Progress of the running pass, shown by m_progressTimer a few times a
    // second rather than once per file.
    QTimer m_progressTimer;
    int m_nListed = -1;
    int m_nCopied = 0;
    QString m_strCurrentFile;

    bool m_bReportOpen = false;  // a file or memory report waits for the user
    // Asked to end during a pass: the window ends with m_nCloseResult once
    // the pass has stopped.
    bool m_bClosing = false;
    int m_nCloseResult = 0;
    // A target chosen during a pass, applied when it has ended.
    bool m_bTargetPending = false;
    CString m_strPendingTarget;
};
