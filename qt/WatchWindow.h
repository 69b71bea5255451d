// The program's window: the Windows main dialog's content in its order
// (target label, field and "....."; result label, field and "....."; "&Exit"),
// with a status line under it, and under that a notice while the watch
// cannot see every change by itself. It shows what its controller signals and
// forwards what the user does; the watch and its passes are the
// controller's.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "WatchController.h"

class CNoticeLine;
class CStatusLine;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

class CWatchWindow : public QDialog {
    Q_OBJECT
public:
    // pWatch lets a test bring a watch of its own; by default the window's
    // controller makes a plain one.
    explicit CWatchWindow(std::unique_ptr<CWindowWatch> pWatch = nullptr, QWidget* pParent = nullptr);
    ~CWatchWindow() override;

    CWatchController& Controller() { return m_controller; }
    CWindowWatch& Watch() { return m_controller.Watch(); }
    bool IsPassRunning() const { return m_controller.IsPassRunning(); }
    bool IsReportOpen() const { return m_controller.IsReportOpen(); }
    // The status line's whole text, however much of it shows.
    QString StatusText() const;
    QString NoticeText() const;
    QAction* AboutAction() const { return m_pAboutAction; }

    // The directories named on the command line, TARGET and then RESULT (one,
    // both or none), chosen as the pickers choose them: a refusal is said in
    // the same message box and changes nothing.
    void ChooseFromCommandLine(const std::vector<std::string>& directories);

    // Exit, Esc and the close button end here. During a pass the window asks
    // the pass to stop and closes once it has ended.
    void done(int nResult) override;

public slots:
    // The watch woke (WatchController::OnTimer).
    void OnTimer() { m_controller.OnTimer(); }
    void OnBrowseTarget();
    void OnBrowseResult();
    void OnAbout();

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void BuildContent();
    void OpenPicker(bool bTarget);
    void OnDirectoryChosen(bool bTarget, const QString& path);
    void UpdateData();
    void Report(const QString& text, bool bMemory);
    void ShowContextMenuForFocus();
    void PopUpMenu(QMenu* pMenu, const QPoint& globalPos);
    void SetNotice(const QString& text);

    CWatchController m_controller;

    QLineEdit* m_pTargetEdit = nullptr;
    QLineEdit* m_pResultEdit = nullptr;
    QPushButton* m_pBrowseTarget = nullptr;
    QPushButton* m_pBrowseResult = nullptr;
    QPushButton* m_pExit = nullptr;
    CStatusLine* m_pStatusLine = nullptr;
    CNoticeLine* m_pNoticeLine = nullptr;
    QAction* m_pAboutAction = nullptr;

    // Asked to end during a pass: the window ends with this once the pass
    // has stopped.
    int m_nCloseResult = 0;
};
