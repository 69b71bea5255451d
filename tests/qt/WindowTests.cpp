// The window itself: its content in the Windows dialog's order, its tab
// order and first focus, its icon and title, the tick timer, and the ways
// the program ends.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "AppTexts.h"
#include "QtTestSupport.h"

// Drives the real window through WindowFixture and checks what a user sees and can do: layout,
// keyboard order, title and icon, and closing. Each test builds its own fixture, so no window or
// watch state carries over from one to the next. Widgets are mostly looked up by object name, so
// renaming one breaks these tests. The closing test runs once per row of its data function, and
// one test leaves the collecting to the running watch instead of driving passes itself.
class WindowTests : public QObject {
    Q_OBJECT
private slots:
    void showsTheDialogsContentInItsOrder();
    void tabOrderAndFirstFocusAreTheDialogs();
    void titleAndIconAreTheProgramsOwn();
    void anAcceptedTargetIsWatchedByItsEvents();
    void endsTheProgram_data();
    void endsTheProgram();
};

void WindowTests::showsTheDialogsContentInItsOrder() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // The labels are found by their text, so a changed or missing text leaves the pointer null.
    QLabel* targetLabel = nullptr;
    QLabel* resultLabel = nullptr;
    for (QLabel* label : f.window->findChildren<QLabel*>()) {
        if (label->text() == QString::fromUtf8(QM_TEXT_TARGET_LABEL)) targetLabel = label;
        if (label->text() == QString::fromUtf8(QM_TEXT_RESULT_LABEL)) resultLabel = label;
    }
    // QVERIFY returns from the test on failure, so the position checks below never dereference a
    // null label.
    QVERIFY(targetLabel && resultLabel);
    QLineEdit* targetEdit = f.Edit("targetDirectory");
    QLineEdit* resultEdit = f.Edit("resultDirectory");
    QPushButton* browseTarget = f.Button("browseTarget");
    QPushButton* browseResult = f.Button("browseResult");
    QPushButton* exit = f.Button("exit");
    QVERIFY(targetEdit && resultEdit && browseTarget && browseResult && exit);

    QCOMPARE(browseTarget->text(), QString::fromUtf8(QM_TEXT_BROWSE));
    QCOMPARE(browseResult->text(), QString::fromUtf8(QM_TEXT_BROWSE));
    QCOMPARE(exit->text(), QString::fromUtf8(QM_TEXT_EXIT));
    for (QLineEdit* edit : {targetEdit, resultEdit}) {
        QVERIFY(edit->isReadOnly());
        QVERIFY(edit->text().isEmpty());
    }

    // Top to bottom: label, field with its button on its right, for the
    // target and then the result; "&Exit" last, on the right.
    auto top = [&](QWidget* w) { return w->mapTo(f.window.get(), QPoint(0, 0)).y(); };
    // Positions are mapped to the window, as y() and x() alone count from each widget's own
    // parent.
    auto left = [&](QWidget* w) { return w->mapTo(f.window.get(), QPoint(0, 0)).x(); };
    QVERIFY(top(targetLabel) < top(targetEdit));
    // Dividing by 4 allows a few pixels between the tops of field and button: 40 and 43 both give
    // 10. It compares bands, not distance, so 43 and 44 differ.
    QCOMPARE(top(browseTarget) / 4, top(targetEdit) / 4);
    // A field at 10 with a width of 100 ends at pixel 109, so a button starting at 110 passes.
    QVERIFY(left(browseTarget) > left(targetEdit) + targetEdit->width() - 1);
    QVERIFY(top(targetEdit) < top(resultLabel));
    QVERIFY(top(resultLabel) < top(resultEdit));
    QVERIFY(left(browseResult) > left(resultEdit) + resultEdit->width() - 1);
    QVERIFY(top(resultEdit) < top(exit));
    QVERIFY(left(exit) + exit->width() > left(resultEdit) + resultEdit->width());
}

void WindowTests::tabOrderAndFirstFocusAreTheDialogs() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Focus starts on Exit, the last in the order, so the first Tab below wraps round to the
    // target field and five Tabs make a full circle.
    QCOMPARE(QApplication::focusWidget(), f.Button("exit"));

    const QList<QWidget*> expected = {f.Edit("targetDirectory"), f.Button("browseTarget"), f.Edit("resultDirectory"),
                                      f.Button("browseResult"), f.Button("exit")};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each step depends on the one
        // before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.Button("browseResult"));
}

void WindowTests::titleAndIconAreTheProgramsOwn() {
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    const QIcon icon = f.window->windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    // The pictures from res/icon/, not a blank stand-in.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    // A set keeps each colour once: a picture of a single colour counts 1 and fails, as at least 4
    // are needed.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 3, "the icon has hardly any colours");
}

void WindowTests::anAcceptedTargetIsWatchedByItsEvents() {
    WindowFixture f;
    QVERIFY(!f.watch->IsRunning());
    QVERIFY(f.ChooseTarget(f.target));
    QVERIFY(f.watch->IsRunning());
    QVERIFY(f.watch->Tree() != nullptr);

    // The watch's own events, not the test's wakes, collect a file.
    QVERIFY(f.ChooseResult(f.result));
    // Written after both directories are chosen and three levels down, so the file must be noticed
    // in new subdirectories.
    f.Write(QStringLiteral("a/b/c/timed.txt"), "by the events");
    // Runs the event loop while it waits, up to five seconds, and asks for no pass.
    QTRY_COMPARE_WITH_TIMEOUT(f.Collected(QStringLiteral("timed.txt")), QByteArray("by the events"), 5000);
}

void WindowTests::endsTheProgram_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("watching");
    QTest::newRow("Exit clicked, no target") << "click" << false;
    QTest::newRow("Exit clicked, watching") << "click" << true;
    QTest::newRow("Alt+E") << "alt+e" << true;
    QTest::newRow("Enter on Exit") << "enter" << true;
    QTest::newRow("Esc") << "esc" << true;
    QTest::newRow("close button") << "close" << true;
}

void WindowTests::endsTheProgram() {
    QFETCH(QString, how);
    QFETCH(bool, watching);
    WindowFixture f;
    // The first pass of a watch comes at once; the window closes at once
    // once it has ended.
    if (watching) QVERIFY(f.ChooseTarget(f.target) && f.WaitForFirstPass());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // Set up before the window is told to close, since a signal sent during the click or key would
    // otherwise be missed.
    QSignalSpy finished(f.window.get(), &QDialog::finished);

    if (how == "click") QTest::mouseClick(f.Button("exit"), Qt::LeftButton);
    // Sent to the window and not to the button, so the shortcut must work wherever the focus is.
    if (how == "alt+e") QTest::keyClick(f.window.get(), Qt::Key_E, Qt::AltModifier);
    if (how == "enter") QTest::keyClick(f.Button("exit"), Qt::Key_Return);
    if (how == "esc") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (how == "close") QVERIFY(f.window->close());

    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!f.window->isVisible());
    // The watch ends with the window.
    QVERIFY(!f.watch->IsWatching());
    QVERIFY(!f.watch->IsRunning());
}

QTEST_MAIN(WindowTests)
#include "WindowTests.moc"
