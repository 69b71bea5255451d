// The About entry in the window's context menu, reached by a right click,
// the Menu key and Shift+F10, and the About box it opens.
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "AboutDialog.h"
#include "AppTexts.h"
#include "QtTestSupport.h"
#include "QuillmereVersion.h"

namespace {

// Turns the event loop until the active popup is a QMenu. A popup of another class casts to null,
// so the wait goes on, and when qWaitFor's time runs out the caller gets null.
QMenu* WaitForMenu() {
    QMenu* menu = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
    return shown ? menu : nullptr;
}

// Matches on the whole text and gives null where no entry has it, which the callers' checks turn
// into a failure.
QAction* AboutEntry(QMenu* menu) {
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromUtf8(QM_TEXT_ABOUT_MENU)) return action;
    return nullptr;
}

}  // namespace

class AboutTests : public QObject {
    Q_OBJECT
private slots:
    void theContextMenuHoldsTheAboutEntry_data();
    void theContextMenuHoldsTheAboutEntry();
    void aFieldsMenuKeepsItsOwnEntriesAndAddsAbout();
    void theAboutBoxShowsTheWindowsTexts();
    void theAboutBoxClosesAndTheWatchGoesOn_data();
    void theAboutBoxClosesAndTheWatchGoesOn();
};

// Each row's string selects one of the three branches in the test, so a new row needs a branch of
// its own there.
void AboutTests::theContextMenuHoldsTheAboutEntry_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("right click") << "click";
    QTest::newRow("Menu key") << "menu";
    QTest::newRow("Shift+F10") << "shift+f10";
}

void AboutTests::theContextMenuHoldsTheAboutEntry() {
    QFETCH(QString, how);
    WindowFixture f;
    f.window->show();
    // QApplication::focusWidget() is null until a window of the program is active, and both key
    // rows send their key to it.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    if (how == "click") {
        // On the window itself, beside the fields.
        const QPoint pos(2, 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, f.window->mapToGlobal(pos));
        QApplication::sendEvent(f.window.get(), &event);
    }
    if (how == "menu") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    if (how == "shift+f10") QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);

    QMenu* menu = WaitForMenu();
    QVERIFY(menu);
    QVERIFY(AboutEntry(menu));
    // The window's own menu holds About alone, unlike a field's menu.
    QCOMPARE(menu->actions().size(), 1);
    // Its access key is A, as on Windows.
    QTest::keyClick(menu, Qt::Key_A);
    QTRY_VERIFY(f.window->findChild<AboutDialog*>());
}

void AboutTests::aFieldsMenuKeepsItsOwnEntriesAndAddsAbout() {
    WindowFixture f;
    QVERIFY(f.ChooseTarget(f.target));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTest::mouseClick(f.Edit("targetDirectory"), Qt::LeftButton);
    // The key below goes to whatever has the focus, so this makes sure that the field's menu is
    // the one that opens.
    QCOMPARE(QApplication::focusWidget(), f.Edit("targetDirectory"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);

    QMenu* menu = WaitForMenu();
    QVERIFY(menu);
    const QList<QAction*> actions = menu->actions();
    // At least one entry of the field's own, the separator and About: with three, they stand at 0,
    // 1 and 2.
    QVERIFY(actions.size() > 2);
    QCOMPARE(actions.last(), AboutEntry(menu));
    QVERIFY(actions.at(actions.size() - 2)->isSeparator());
    // Nothing was picked from the menu, so it is closed here, before the fixture takes the window
    // away.
    menu->close();
}

void AboutTests::theAboutBoxShowsTheWindowsTexts() {
    WindowFixture f;
    f.window->show();
    f.window->AboutAction()->trigger();
    AboutDialog* box = nullptr;
    // The lookup runs again at each poll, and isVisible() is asked only of a box that was found.
    QVERIFY(QTest::qWaitFor([&] { return (box = f.window->findChild<AboutDialog*>()) && box->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowActive(box));

    QCOMPARE(box->windowTitle(), QString::fromUtf8(QM_TEXT_ABOUT_CAPTION));
    // The Windows box's words, with the version of the build: the one the
    // project sets, in full.
    QCOMPARE(box->findChild<QLabel*>("versionLine")->text(), QStringLiteral("Quillmere Version " QM_VERSION_TEXT));
    // Left at its default, a QLabel guesses from the text whether it is markup.
    QCOMPARE(box->findChild<QLabel*>("versionLine")->textFormat(), Qt::PlainText);
    QCOMPARE(box->findChild<QLabel*>("copyrightLine")->text(), QString::fromUtf8(QM_TEXT_COPYRIGHT_LINE));
    const QPixmap icon = box->findChild<QLabel*>("icon")->pixmap();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(32, 32));
    QPushButton* ok = box->findChild<QPushButton*>("ok");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // The default button answers Enter wherever the focus is in the box; the focus is checked
    // separately below.
    QVERIFY(ok->isDefault());
    QCOMPARE(QApplication::focusWidget(), ok);
    // Owned by the window, which takes no input meanwhile.
    QCOMPARE(box->parentWidget(), f.window.get());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    box->accept();
}

void AboutTests::theAboutBoxClosesAndTheWatchGoesOn_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Esc") << "esc";
}

void AboutTests::theAboutBoxClosesAndTheWatchGoesOn() {
    QFETCH(QString, how);
    WindowFixture f;
    // Armed before the box opens, so that a file written later has a watch to find it and a result
    // directory to land in.
    QVERIFY(f.Arm());
    f.window->show();
    f.window->AboutAction()->trigger();
    AboutDialog* box = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (box = f.window->findChild<AboutDialog*>()) && box->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowActive(box));

    // Passes go on while it is open.
    f.Write(QStringLiteral("a/b/c/during.txt"), "while About is open");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("during.txt")) == "while About is open"; }));

    if (how == "ok") QTest::mouseClick(box->findChild<QPushButton*>("ok"), Qt::LeftButton);
    // The key goes to the focused widget, which theAboutBoxShowsTheWindowsTexts expects to be the
    // OK button.
    if (how == "enter") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (how == "esc") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // findChild also finds hidden children, so this holds only once the box is destroyed or has
    // left the window; hiding it is not enough.
    QTRY_VERIFY(f.window->findChild<AboutDialog*>() == nullptr);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);
}

QTEST_MAIN(AboutTests)
#include "AboutTests.moc"
