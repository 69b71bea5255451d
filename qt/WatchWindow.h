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

class NoticeLine;
class StatusLine;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

class WatchWindow : public QDialog {
    Q_OBJECT
public:
    // watch lets a test bring a watch of its own; by default the window's
    // controller makes a plain one.
    explicit WatchWindow(std::unique_ptr<WindowWatch> watch = nullptr, QWidget* parent = nullptr);
    ~WatchWindow() override;

    WatchController& Controller() { return m_controller; }
    WindowWatch& Watch() { return m_controller.Watch(); }
    bool IsPassRunning() const { return m_controller.IsPassRunning(); }
    bool IsReportOpen() const { return m_controller.IsReportOpen(); }
    // The status line's whole text, however much of it shows.
    QString StatusText() const;
    QString NoticeText() const;
    QAction* AboutAction() const { return m_aboutAction; }

    // The directories named on the command line, TARGET and then RESULT (one,
    // both or none), chosen as the pickers choose them: a refusal is said in
    // the same message box and changes nothing.
    void ChooseFromCommandLine(const std::vector<std::string>& directories);

    // Exit, Esc and the close button end here. During a pass the window asks
    // the pass to stop and closes once it has ended.
    void done(int result) override;

public slots:
    // The watch woke (WatchController::CheckForPass).
    void CheckForPass() { m_controller.CheckForPass(); }
    void BrowseForTarget();
    void BrowseForResult();
    void ShowAboutBox();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildContent();
    void OpenPicker(bool forTarget);
    void OnDirectoryChosen(bool forTarget, const QString& path);
    void ShowDirectories();
    void Report(const QString& text, bool outOfMemory);
    void ShowContextMenuForFocus();
    void PopUpMenu(QMenu* menu, const QPoint& globalPos);
    void SetNotice(const QString& text);

    WatchController m_controller;

    QLineEdit* m_targetEdit = nullptr;
    QLineEdit* m_resultEdit = nullptr;
    QPushButton* m_browseTarget = nullptr;
    QPushButton* m_browseResult = nullptr;
    QPushButton* m_exit = nullptr;
    StatusLine* m_statusLine = nullptr;
    NoticeLine* m_noticeLine = nullptr;
    QAction* m_aboutAction = nullptr;

    // Asked to end during a pass: the window ends with this once the pass
    // has stopped.
    int m_closeResult = 0;
};
