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

QPushButton* MakeBrowseButton(QWidget* parent, const char* pszName) {
    auto* button = new QPushButton(FromText(QM_TEXT_BROWSE), parent);
    button->setObjectName(QString::fromLatin1(pszName));
    // Styles give text buttons a minimum width of their own; this one is as
    // narrow as its dots, as on Windows.
    const int padding = button->fontMetrics().averageCharWidth() * 2;
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * padding);
    return button;
}

QLineEdit* MakePathEdit(QWidget* parent, const char* pszName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(pszName));
    edit->setReadOnly(true);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    return edit;
}

}  // namespace

WatchWindow::WatchWindow(std::unique_ptr<WindowWatch> watch, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_controller(std::move(watch)) {
    setObjectName(QStringLiteral("watchWindow"));
    setWindowTitle(FromText(QM_TEXT_APP_TITLE));
    setWindowIcon(ProgramIcon());
    BuildContent();

    connect(&m_controller, &WatchController::DirectoriesChanged, this, &WatchWindow::ShowDirectories);
    connect(&m_controller, &WatchController::ChoiceRefused, this,
            [this](const QString& text) { ShowWarning(this, text); });
    connect(&m_controller, &WatchController::StatusChanged, m_statusLine, &StatusLine::SetStatus);
    connect(&m_controller, &WatchController::NoticeChanged, this, &WatchWindow::SetNotice);
    connect(&m_controller, &WatchController::ReportNeeded, this, &WatchWindow::Report);
    connect(&m_controller, &WatchController::ReadyToClose, this, [this] { QDialog::done(m_closeResult); });

    ShowDirectories();
    m_exit->setFocus();
}

WatchWindow::~WatchWindow() = default;

void WatchWindow::BuildContent() {
    auto* targetLabel = new QLabel(tr("Target directory:"), this);
    m_targetEdit = MakePathEdit(this, "targetDirectory");
    m_browseTarget = MakeBrowseButton(this, "browseTarget");
    auto* resultLabel = new QLabel(tr("Result directory:"), this);
    m_resultEdit = MakePathEdit(this, "resultDirectory");
    m_browseResult = MakeBrowseButton(this, "browseResult");
    targetLabel->setBuddy(m_targetEdit);
    resultLabel->setBuddy(m_resultEdit);
    // Every row is as tall as its content and no taller, so the window's
    // height is the sum of its rows' (with the notice's, while one shows).
    for (QLabel* label : {targetLabel, resultLabel}) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The default button, so Enter ends the program as it does on Windows.
    m_exit = new QPushButton(FromText(QM_TEXT_EXIT), this);
    m_exit->setObjectName(QStringLiteral("exit"));
    m_exit->setDefault(true);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_browseTarget, &QPushButton::clicked, this, &WatchWindow::BrowseForTarget);
    connect(m_browseResult, &QPushButton::clicked, this, &WatchWindow::BrowseForResult);

    auto* grid = new QGridLayout;
    grid->addWidget(targetLabel, 0, 0, 1, 2);
    grid->addWidget(m_targetEdit, 1, 0);
    grid->addWidget(m_browseTarget, 1, 1);
    grid->addItem(new QSpacerItem(0, fontMetrics().height() / 2, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    grid->addWidget(resultLabel, 3, 0, 1, 2);
    grid->addWidget(m_resultEdit, 4, 0);
    grid->addWidget(m_browseResult, 4, 1);
    grid->setVerticalSpacing(2);
    auto* exitRow = new QHBoxLayout;
    exitRow->addStretch();
    exitRow->addWidget(m_exit);

    // The status line, with its margins the labels': its text begins where
    // theirs does. What the watch cannot see by itself, while it holds:
    // below everything else, so that the window grows downwards for it and
    // shrinks back when it goes, and no control moves from under the
    // pointer meanwhile. It takes no room while it is empty.
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    m_statusLine = new StatusLine(this);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_statusLine->setContentsMargins(margin, margin / 2, margin, margin / 2);
    m_statusLine->SetTypicalParts(TypicalStatusParts());
    m_noticeLine = new NoticeLine(this);
    m_noticeLine->setObjectName(QStringLiteral("noticeLine"));
    m_noticeLine->setContentsMargins(margin, margin / 2, margin, margin / 2);

    auto* content = new QVBoxLayout;
    content->addLayout(grid);
    content->addSpacing(fontMetrics().height());
    content->addLayout(exitRow);
    content->setContentsMargins(margin, margin, margin, margin);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content);
    layout->addWidget(m_statusLine);
    layout->addWidget(m_noticeLine);
    // As wide as the status wants, or wider for long paths; as tall as the
    // content, no taller and no less.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // Tab order as on Windows: "&Exit" first, then each field and its button.
    setTabOrder(m_exit, m_targetEdit);
    setTabOrder(m_targetEdit, m_browseTarget);
    setTabOrder(m_browseTarget, m_resultEdit);
    setTabOrder(m_resultEdit, m_browseResult);

    // Linux window managers give a program no system menu of its own, so the
    // About entry lives in the window's context menu.
    m_aboutAction = new QAction(tr("&About Quillmere..."), this);
    m_aboutAction->setObjectName(QStringLiteral("about"));
    connect(m_aboutAction, &QAction::triggered, this, &WatchWindow::ShowAboutBox);
    for (QLineEdit* edit : {m_targetEdit, m_resultEdit}) {
        connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) {
            QMenu* menu = edit->createStandardContextMenu();
            menu->addSeparator();
            menu->addAction(m_aboutAction);
            PopUpMenu(menu, edit->mapToGlobal(pos));
        });
    }
    // The keyboard's ways to a context menu: the Menu key and Shift+F10.
    auto* menuKeys = new QShortcut(this);
    menuKeys->setKeys({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    connect(menuKeys, &QShortcut::activated, this, &WatchWindow::ShowContextMenuForFocus);
}

QString WatchWindow::StatusText() const { return m_statusLine->Status().text; }

QString WatchWindow::NoticeText() const { return m_noticeLine->text(); }

void WatchWindow::SetNotice(const QString& text) { m_noticeLine->setText(text); }

void WatchWindow::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->addAction(m_aboutAction);
    PopUpMenu(menu, event->globalPos());
}

void WatchWindow::PopUpMenu(QMenu* menu, const QPoint& globalPos) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("contextMenu"));
    menu->popup(globalPos);
}

// The menu of the widget that has the focus, as a right click on it would
// open it, placed inside that widget.
void WatchWindow::ShowContextMenuForFocus() {
    QWidget* target = focusWidget() ? focusWidget() : this;
    const QPoint pos(target->width() / 2, target->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos));
    QCoreApplication::sendEvent(target, &event);
}

void WatchWindow::ShowAboutBox() {
    if (m_controller.IsClosing()) return;
    auto* box = new AboutDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WatchWindow::BrowseForTarget() { OpenPicker(true); }

void WatchWindow::BrowseForResult() { OpenPicker(false); }

// Qt's directory chooser, or the desktop's own where the platform theme
// provides one. It opens without a nested event loop: the watch's passes go on
// meanwhile, as they do under the Windows folder browser, and a cancel
// refreshes the fields as there.
void WatchWindow::OpenPicker(bool forTarget) {
    if (m_controller.IsClosing()) return;
    auto* picker = new QFileDialog(this, tr("Choose Directory..."));
    picker->setObjectName(QStringLiteral("picker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    connect(picker, &QFileDialog::fileSelected, this,
            [this, forTarget](const QString& path) { OnDirectoryChosen(forTarget, path); });
    connect(picker, &QDialog::rejected, this, &WatchWindow::ShowDirectories);
    picker->open();
}

// A choice without a local path counts as a cancel; a refusal changes
// nothing, so only an acceptance refreshes the fields (DirectoriesChanged).
void WatchWindow::OnDirectoryChosen(bool forTarget, const QString& path) {
    if (path.isEmpty()) {
        ShowDirectories();
        return;
    }
    if (forTarget)
        m_controller.ChooseTarget(ToPath(path));
    else
        m_controller.ChooseResult(ToPath(path));
}

// The target first, as the picker order goes: a result inside it is then
// refused by the result's rule, and the target is watched.
void WatchWindow::ChooseFromCommandLine(const std::vector<std::string>& directories) {
    for (size_t i = 0; i < directories.size() && i < 2; ++i) {
        const bool forTarget = i == 0;
        const StartDirectory chosen = forTarget ? CheckStartTarget(directories[i]) : CheckStartResult(directories[i]);
        if (!chosen.refusal.isEmpty()) {
            ShowWarning(this, chosen.refusal);
        } else if (forTarget) {
            m_controller.ChooseTarget(chosen.path);
        } else {
            m_controller.ChooseResult(chosen.path);
        }
    }
}

void WatchWindow::ShowDirectories() {
    m_targetEdit->setText(FromPath(m_controller.Watch().TargetPath()));
    m_resultEdit->setText(FromPath(m_controller.Watch().ResultPath()));
    // The beginning of a long path shows, as in the Windows fields.
    m_targetEdit->setCursorPosition(0);
    m_resultEdit->setCursorPosition(0);
    m_targetEdit->setToolTip(m_targetEdit->text());
    m_resultEdit->setToolTip(m_resultEdit->text());
}

void WatchWindow::Report(const QString& text, bool outOfMemory) {
    auto dismissed = [this] { m_controller.ReportDismissed(); };
    if (outOfMemory)
        ShowMemoryError(this, text, dismissed);
    else
        ShowFileError(this, text, dismissed);
}

void WatchWindow::done(int result) {
    m_closeResult = result;
    if (m_controller.RequestClose()) QDialog::done(result);
}
