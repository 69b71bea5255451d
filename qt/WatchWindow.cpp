#include "WatchWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "AboutDialog.h"
#include "AppTexts.h"
#include "MessageBoxes.h"
#include "NoticeLine.h"
#include "PassStatus.h"
#include "StartDirectory.h"
#include "StatusLine.h"
#include "Texts.h"

namespace {

QPushButton* MakeBrowseButton(QWidget* pParent, const char* pszName) {
    auto* button = new QPushButton(FromText(QM_TEXT_BROWSE), pParent);
    button->setObjectName(QString::fromLatin1(pszName));
    // Styles give text buttons a minimum width of their own; this one is as
    // narrow as its dots, as on Windows.
    const int padding = button->fontMetrics().averageCharWidth() * 2;
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * padding);
    return button;
}

QLineEdit* MakePathEdit(QWidget* pParent, const char* pszName) {
    auto* edit = new QLineEdit(pParent);
    edit->setObjectName(QString::fromLatin1(pszName));
    edit->setReadOnly(true);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    return edit;
}

}  // namespace

CWatchWindow::CWatchWindow(std::unique_ptr<CWindowWatch> pWatch, QWidget* pParent)
    : QDialog(pParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_controller(std::move(pWatch)) {
    setObjectName(QStringLiteral("watchWindow"));
    setWindowTitle(FromText(QM_TEXT_APP_TITLE));
    setWindowIcon(ProgramIcon());
    BuildContent();

    connect(&m_controller, &CWatchController::DirectoriesChanged, this, &CWatchWindow::UpdateData);
    connect(&m_controller, &CWatchController::ChoiceRefused, this,
            [this](const QString& text) { ShowWarning(this, text); });
    connect(&m_controller, &CWatchController::StatusChanged, m_pStatusLine, &CStatusLine::SetStatus);
    connect(&m_controller, &CWatchController::NoticeChanged, this, &CWatchWindow::SetNotice);
    connect(&m_controller, &CWatchController::ReportNeeded, this, &CWatchWindow::Report);
    connect(&m_controller, &CWatchController::ReadyToClose, this, [this] { QDialog::done(m_nCloseResult); });

    UpdateData();
    m_pExit->setFocus();
}

CWatchWindow::~CWatchWindow() = default;

void CWatchWindow::BuildContent() {
    auto* targetLabel = new QLabel(tr("Target directory:"), this);
    m_pTargetEdit = MakePathEdit(this, "targetDirectory");
    m_pBrowseTarget = MakeBrowseButton(this, "browseTarget");
    auto* resultLabel = new QLabel(tr("Result directory:"), this);
    m_pResultEdit = MakePathEdit(this, "resultDirectory");
    m_pBrowseResult = MakeBrowseButton(this, "browseResult");
    targetLabel->setBuddy(m_pTargetEdit);
    resultLabel->setBuddy(m_pResultEdit);
    // Every row is as tall as its content and no taller, so the window's
    // height is the sum of its rows' (with the notice's, while one shows).
    for (QLabel* label : {targetLabel, resultLabel}) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The default button, so Enter ends the program as it does on Windows.
    m_pExit = new QPushButton(FromText(QM_TEXT_EXIT), this);
    m_pExit->setObjectName(QStringLiteral("exit"));
    m_pExit->setDefault(true);
    connect(m_pExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pBrowseTarget, &QPushButton::clicked, this, &CWatchWindow::OnBrowseTarget);
    connect(m_pBrowseResult, &QPushButton::clicked, this, &CWatchWindow::OnBrowseResult);

    auto* grid = new QGridLayout;
    grid->addWidget(targetLabel, 0, 0, 1, 2);
    grid->addWidget(m_pTargetEdit, 1, 0);
    grid->addWidget(m_pBrowseTarget, 1, 1);
    grid->addItem(new QSpacerItem(0, fontMetrics().height() / 2, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    grid->addWidget(resultLabel, 3, 0, 1, 2);
    grid->addWidget(m_pResultEdit, 4, 0);
    grid->addWidget(m_pBrowseResult, 4, 1);
    grid->setVerticalSpacing(2);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(m_pExit);

    // The status line, with its margins the labels': its text begins where
    // theirs does. What the watch cannot see by itself, while it holds:
    // below everything else, so that the window grows downwards for it and
    // shrinks back when it goes, and no control moves from under the
    // pointer meanwhile. It takes no room while it is empty.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    m_pStatusLine = new CStatusLine(this);
    m_pStatusLine->setObjectName(QStringLiteral("statusLine"));
    m_pStatusLine->setContentsMargins(margin, margin / 2, margin, margin / 2);
    m_pStatusLine->SetTypicalParts(TypicalStatusParts());
    m_pNoticeLine = new CNoticeLine(this);
    m_pNoticeLine->setObjectName(QStringLiteral("noticeLine"));
    m_pNoticeLine->setContentsMargins(margin, margin / 2, margin, margin / 2);

    auto* content = new QVBoxLayout;
    content->addLayout(grid);
    content->addSpacing(fontMetrics().height());
    content->addLayout(exitRow);
    content->setContentsMargins(margin, margin, margin, margin);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content);
    layout->addWidget(m_pStatusLine);
    layout->addWidget(m_pNoticeLine);
    // As wide as the status wants, or wider for long paths; as tall as the
    // content, no taller and no less.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // Tab order as on Windows: "&Exit" first, then each field and its button.
    setTabOrder(m_pExit, m_pTargetEdit);
    setTabOrder(m_pTargetEdit, m_pBrowseTarget);
    setTabOrder(m_pBrowseTarget, m_pResultEdit);
    setTabOrder(m_pResultEdit, m_pBrowseResult);

    // Linux window managers give a program no system menu of its own, so the
    // About entry lives in the window's context menu.
    m_pAboutAction = new QAction(tr("&About Quillmere..."), this);
    m_pAboutAction->setObjectName(QStringLiteral("about"));
    connect(m_pAboutAction, &QAction::triggered, this, &CWatchWindow::OnAbout);
    for (QLineEdit* edit : {m_pTargetEdit, m_pResultEdit}) {
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) {
            QMenu* menu = edit->createStandardContextMenu();
            menu->addSeparator();
            menu->addAction(m_pAboutAction);
            PopUpMenu(menu, edit->mapToGlobal(pos));
        });
    }
    // The keyboard's ways to a context menu: the Menu key and Shift+F10.
    auto* menuKeys = new QShortcut(this);
    menuKeys->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(menuKeys, &QShortcut::activated, this, &CWatchWindow::ShowContextMenuForFocus);
}

QString CWatchWindow::StatusText() const { return m_pStatusLine->Status().text; }

QString CWatchWindow::NoticeText() const { return m_pNoticeLine->text(); }

void CWatchWindow::SetNotice(const QString& text) { m_pNoticeLine->setText(text); }

void CWatchWindow::contextMenuEvent(QContextMenuEvent* pEvent) {
    auto* menu = new QMenu(this);
    menu->addAction(m_pAboutAction);
    PopUpMenu(menu, pEvent->globalPos());
}

void CWatchWindow::PopUpMenu(QMenu* pMenu, const QPoint& globalPos) {
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    pMenu->setObjectName(QStringLiteral("contextMenu"));
    pMenu->popup(globalPos);
}

// The menu of the widget that has the focus, as a right click on it would
// open it, placed inside that widget.
void CWatchWindow::ShowContextMenuForFocus() {
    QWidget* target = focusWidget() ? focusWidget() : this;
    const QPoint pos(target->width() / 2, target->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos));
    QCoreApplication::sendEvent(target, &event);
}

void CWatchWindow::OnAbout() {
    if (m_controller.IsClosing()) return;
    auto* box = new CAboutDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CWatchWindow::OnBrowseTarget() { OpenPicker(true); }

void CWatchWindow::OnBrowseResult() { OpenPicker(false); }

// Qt's directory chooser, or the desktop's own where the platform theme
// provides one. It opens without a nested event loop: the watch's passes go on
// meanwhile, as they do under the Windows folder browser, and a cancel
// refreshes the fields as there.
void CWatchWindow::OpenPicker(bool bTarget) {
    if (m_controller.IsClosing()) return;
    auto* picker = new QFileDialog(this, tr("Choose Directory..."));
    picker->setObjectName(QStringLiteral("picker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    connect(picker, &QFileDialog::fileSelected, this,
            [this, bTarget](const QString& path) { OnDirectoryChosen(bTarget, path); });
    connect(picker, &QDialog::rejected, this, &CWatchWindow::UpdateData);
    picker->open();
}

// A choice without a local path counts as a cancel; a refusal changes
// nothing, so only an acceptance refreshes the fields (DirectoriesChanged).
void CWatchWindow::OnDirectoryChosen(bool bTarget, const QString& path) {
    if (path.isEmpty()) {
        UpdateData();
        return;
    }
    if (bTarget)
        m_controller.ChooseTarget(ToPath(path));
    else
        m_controller.ChooseResult(ToPath(path));
}

// The target first, as the picker order goes: a result inside it is then
// refused by the result's rule, and the target is watched.
void CWatchWindow::ChooseFromCommandLine(const std::vector<std::string>& directories) {
    for (size_t i = 0; i < directories.size() && i < 2; ++i) {
        const bool bTarget = i == 0;
        const StartDirectory chosen = bTarget ? CheckStartTarget(directories[i]) : CheckStartResult(directories[i]);
        if (!chosen.refusal.isEmpty()) {
            ShowWarning(this, chosen.refusal);
        } else if (bTarget) {
            m_controller.ChooseTarget(chosen.path);
        } else {
            m_controller.ChooseResult(chosen.path);
        }
    }
}

void CWatchWindow::UpdateData() {
    m_pTargetEdit->setText(FromPath(m_controller.Watch().TargetPath()));
    m_pResultEdit->setText(FromPath(m_controller.Watch().ResultPath()));
    // The beginning of a long path shows, as in the Windows fields.
    m_pTargetEdit->setCursorPosition(0);
    m_pResultEdit->setCursorPosition(0);
    m_pTargetEdit->setToolTip(m_pTargetEdit->text());
    m_pResultEdit->setToolTip(m_pResultEdit->text());
}

void CWatchWindow::Report(const QString& text, bool bMemory) {
    auto dismissed = [this] { m_controller.ReportDismissed(); };
    if (bMemory)
        ShowMemoryError(this, text, dismissed);
    else
        ShowFileError(this, text, dismissed);
}

void CWatchWindow::done(int nResult) {
    m_nCloseResult = nResult;
    if (m_controller.RequestClose()) QDialog::done(nResult);
}
