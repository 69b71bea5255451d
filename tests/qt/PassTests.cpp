// The pass as the window runs it: off the window's thread, with its progress
// and its outcome in the status line, its errors reported in boxes that hold
// back further passes, and a stop with no copy half-made when the window
// closes.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "AppTexts.h"
#include "CopyJobs.h"
#include "QtTestSupport.h"
#include "SmallDisk.h"

class PassTests : public QObject {
    Q_OBJECT
private slots:
    void collectsTheWholeTreeOffTheWindowsThread();
    void theStatusLineShowsProgressAndTheLastPass();
    void aMissingResultDirectoryIsNamedAndRearms();
    void aReportHoldsBackPassesUntilItCloses();
    void aFullDiskIsReportedWithItsPath();
    void aMemoryErrorIsReportedWithItsText();
    void endingDuringAPassStopsBetweenFiles_data();
    void endingDuringAPassStopsBetweenFiles();
};

void PassTests::collectsTheWholeTreeOffTheWindowsThread() {
    WindowFixture f;
    // Written after start-up but before the target was chosen: collected too.
    f.Write(QStringLiteral("before.txt"), "before the choice");
    QVERIFY(f.Arm());
    f.Write(QStringLiteral("one/two/three/deep.txt"), "three levels down");
    QVERIFY(QDir().mkdir(f.target + QStringLiteral("/later")));
    f.Write(QStringLiteral("later/new.txt"), "in a folder made after the choice");

    QVERIFY(f.TickUntil([&] { return f.CollectedNames().size() == 3; }));
    QCOMPARE(f.Collected(QStringLiteral("deep.txt")), QByteArray("three levels down"));
    QCOMPARE(f.Collected(QStringLiteral("new.txt")), QByteArray("in a folder made after the choice"));
    QCOMPARE(f.Collected(QStringLiteral("before.txt")), QByteArray("before the choice"));
    QVERIFY(f.watch->m_passThread.load() != nullptr);
    QVERIFY(f.watch->m_passThread.load() != QThread::currentThread());

    // Re-armed after the pass: a tick without a change starts none.
    QVERIFY(f.WaitForPassEnd());
    const int scans = f.watch->m_passes.load();
    f.window->CheckForPass();
    QVERIFY(!f.window->IsPassRunning());
    QCOMPARE(f.watch->m_passes.load(), scans);
}

void PassTests::theStatusLineShowsProgressAndTheLastPass() {
    WindowFixture f;
    QVERIFY(f.Arm());
    const QString first = f.Write(QStringLiteral("a/first.txt"), QByteArray(1000, 'a'));
    const QString second = f.Write(QStringLiteral("a/b/second.txt"), QByteArray(234, 'b'));
    const QString empty = f.Write(QStringLiteral("a/b/c/empty.txt"), QByteArray());  // copied empty

    PassGate gate(*f.watch, 1);
    f.window->CheckForPass();
    QVERIFY(gate.WaitUntilHeld());
    // While it runs (the window's thread is free to show it): files and
    // bytes copied of those listed, and the whole path of the file copied.
    // Copies run side by side, so the other file's bytes may be in already.
    const QRegularExpression progress(QStringLiteral("^ｺﾋﾟｰ中 1 / 3 ﾌｧｲﾙ, (0|1,000|234|1,234) / 1,234 ﾊﾞｲﾄ: (.*)$"));
    QTRY_VERIFY2(progress.match(f.window->StatusText()).hasMatch(), qPrintable(f.window->StatusText()));
    const QString copying = progress.match(f.window->StatusText()).captured(2);
    QVERIFY2(copying == first || copying == second || copying == empty, qPrintable(copying));

    gate.Open();
    QVERIFY(f.WaitForPassEnd());
    // What it copied, and beside it all passes have copied.
    const QString status = f.window->StatusText();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 3 ﾌｧｲﾙ, 1,234 ﾊﾞｲﾄ をｺﾋﾟｰしました — "
                                               "合計 3 ﾌｧｲﾙ, 1,234 ﾊﾞｲﾄ$"))
                 .match(status)
                 .hasMatch(),
             qPrintable(status));
}

void PassTests::aMissingResultDirectoryIsNamedAndRearms() {
    WindowFixture f;
    QVERIFY(f.Arm());
    QVERIFY(QDir(f.result).removeRecursively());
    f.Write(QStringLiteral("x/lost.txt"), "waits for a result directory");
    QVERIFY(f.TickUntil(
        [&] { return f.window->StatusText().contains(QString::fromUtf8(QM_TEXT_RESULT_LABEL).chopped(1)); }));
    // The re-arm followed: no pass while it stays missing.
    QVERIFY(f.WaitForPassEnd());
    const int passes = f.watch->m_passes.load();
    f.window->CheckForPass();
    QVERIFY(!f.window->IsPassRunning());
    QCOMPARE(f.watch->m_passes.load(), passes);
    // Its coming into being starts the pass, with no change in the tree.
    QVERIFY(QDir().mkpath(f.result));
    QVERIFY(f.TickUntil([&] { return f.CollectedNames() == QStringList({"lost.txt"}); }));
}

void PassTests::aReportHoldsBackPassesUntilItCloses() {
    WindowFixture f;
    f.watch->m_standIn = [](int pass) -> std::optional<PassOutcome> {
        if (pass == 1) return FailedWith(PassError::file, EIO, "/dev/broken");
        return std::nullopt;
    };
    QVERIFY(f.Arm());
    f.Write(QStringLiteral("a/b/c/held.txt"), "held back");

    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() == 1; }));
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    QCOMPARE(box->text(), QStringLiteral("/dev/broken へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。"));
    QCOMPARE(box->parentWidget(), f.window.get());
    QVERIFY(f.window->IsReportOpen());

    // Ticks while the report is open start no pass, though the notification
    // stayed signalled (no re-arm after a raised pass).
    for (int i = 0; i < 5; ++i) {
        f.window->CheckForPass();
        QTest::qWait(20);
    }
    QCOMPARE(f.watch->m_passes.load(), 1);
    QVERIFY(f.CollectedNames().isEmpty());

    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!f.window->IsReportOpen());
    // The next tick passes again with no new change.
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("held.txt")) == "held back"; }));
    QCOMPARE(f.watch->m_passes.load(), 2);
}

void PassTests::aFullDiskIsReportedWithItsPath() {
    WindowFixture f;
    const std::string where = f.dir.filePath(QStringLiteral("small")).toStdString();
    fixture::SmallDisk disk(where);
    QVERIFY(f.ChooseResult(QString::fromStdString(disk.Path())));
    QVERIFY(f.ChooseTarget(f.target));
    f.Place(QStringLiteral("big/too-big.bin"), QByteArray(256 * 1024, 'x'));

    QVERIFY(f.TickUntil([&] { return f.window->IsReportOpen(); }));
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    const QString destination = QString::fromStdString(disk.Path()) + QStringLiteral("/too-big.bin");
    QCOMPARE(box->text(), QString::fromUtf8("%1 へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。").arg(destination));
    // No part of a copy is left behind.
    QCOMPARE(QDir(QString::fromStdString(disk.Path())).entryList(QDir::Files | QDir::Hidden), QStringList());
    box->accept();
}

void PassTests::aMemoryErrorIsReportedWithItsText() {
    WindowFixture f;
    f.watch->m_standIn = [](int pass) -> std::optional<PassOutcome> {
        if (pass == 1) return FailedWith(PassError::memory);
        return std::nullopt;
    };
    QVERIFY(f.Arm());
    f.Write(QStringLiteral("m.txt"), "m");
    QVERIFY(f.TickUntil([&] { return f.window->IsReportOpen(); }));
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QString::fromUtf8("ﾒﾓﾘが不足しています。"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    box->accept();
    QTRY_VERIFY(!f.window->IsReportOpen());
}

void PassTests::endingDuringAPassStopsBetweenFiles_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit") << "exit";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close button") << "close";
}

void PassTests::endingDuringAPassStopsBetweenFiles() {
    QFETCH(QString, how);
    WindowFixture f;
    QVERIFY(f.Arm());
    // Held at the fourth file copied, by whichever pass the writes wake.
    PassGate gate(*f.watch, 4);
    QMap<QString, QByteArray> written;
    for (int i = 0; i < 12; ++i) {
        const QByteArray content(512 * 1024 + i, char('a' + i));
        written.insert(QStringLiteral("part%1.bin").arg(i), content);
        f.Write(QStringLiteral("d%1/e/part%1.bin").arg(i), content);
    }
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QSignalSpy finished(f.window.get(), &QDialog::finished);

    f.window->CheckForPass();
    QVERIFY(gate.WaitUntilHeld());
    if (how == "exit") QTest::mouseClick(f.Button("exit"), Qt::LeftButton);
    if (how == "esc") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (how == "close") f.window->close();

    // The window waits for the file being copied.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 0);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->IsPassRunning());

    gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 1000);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->IsPassRunning());
    QVERIFY(!f.watch->IsWatching());

    // It stopped after the files under way (copies run on a few workers),
    // and every copy is whole.
    const QStringList names = f.CollectedNames();
    QVERIFY2(names.size() >= 4 && names.size() <= 4 + CopyWorkers() - 1, qPrintable(names.join(QLatin1Char(' '))));
    for (const QString& name : names) QCOMPARE(f.Collected(name), written.value(name));
}

QTEST_MAIN(PassTests)
#include "PassTests.moc"
