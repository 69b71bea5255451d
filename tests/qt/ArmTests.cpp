// Arming the watch off the window's thread, and what the window says about
// a tree the kernel cannot watch whole: a large tree keeps the window
// answering while it is armed, a second choice during the arm wins, and a
// FUSE tree or an exhausted inotify limit shows its notice.
#include <QLabel>
#include <QtTest>

#include "PassStatus.h"
#include "QtTestSupport.h"
#include "TestMounts.h"
#include "UserNamespace.h"

namespace {

// Set in a case's own run inside a user namespace.
constexpr char kInOwnNamespace[] = "QM_TEST_IN_OWN_USER_NAMESPACE";

// Enough directories for the arm to take a good fraction of a second.
constexpr int kWideTreeDirectories = 20000;

void MakeWideTree(const QString& root) {
    QDir dir(root);
    for (int i = 0; i < kWideTreeDirectories; ++i)
        dir.mkpath(QStringLiteral("d%1/e").arg(i / 100) + QString::number(i));
}

}  // namespace

class ArmTests : public QObject {
    Q_OBJECT
private slots:
    void aLargeTreeIsArmedWhileTheWindowAnswers();
    void aTargetChosenDuringTheArmIsTheOneWatched();
    void closingDuringTheArmEndsTheWindow();
    void aFuseTreeIsPolledAndSaysSo();
    void aLocalTreeHasNoNotice();
    void anExhaustedWatchLimitIsSaid();
};

void ArmTests::aLargeTreeIsArmedWhileTheWindowAnswers() {
    WindowFixture f;
    MakeWideTree(f.target);
    QVERIFY(f.ChooseResult(f.result));
    QVERIFY(f.Choose(f.Button("browseTarget"), f.target));
    QVERIFY(f.window->Controller().IsArming());
    QCOMPARE(f.window->StatusText(), ArmingText().text);

    // The event loop turns and ticks come while the arm runs; none starts
    // the pass that is owed.
    int turns = 0;
    bool passedWhileArming = false;
    QTimer spinner;
    connect(&spinner, &QTimer::timeout, [&] {
        if (!f.window->Controller().IsArming()) return;
        ++turns;
        f.window->CheckForPass();
        passedWhileArming |= f.window->IsPassRunning();
    });
    spinner.start(0);
    f.watch->RequestPass();
    QVERIFY(f.WaitForArm());
    spinner.stop();
    QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
    QVERIFY(!passedWhileArming);
    QCOMPARE(f.window->StatusText(), ArmedText(f.watch->ReferenceTime()).text);

    QVERIFY(f.watch->Tree() != nullptr);
    QVERIFY(f.watch->IsRunning());
    f.Write(QStringLiteral("d199/e19999/deep.txt"), "deep");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("deep.txt")) == "deep"; }));
}

void ArmTests::aTargetChosenDuringTheArmIsTheOneWatched() {
    WindowFixture f;
    MakeWideTree(f.target);
    const QString second = f.dir.filePath(QStringLiteral("second"));
    QDir().mkpath(second);
    QVERIFY(f.ChooseResult(f.result));
    QVERIFY(f.Choose(f.Button("browseTarget"), f.target));
    QVERIFY(f.window->Controller().IsArming());
    QVERIFY(f.ChooseTarget(second));

    QCOMPARE(f.watch->TargetPath(), ToPath(second));
    QCOMPARE(f.Edit("targetDirectory")->text(), second);
    f.Write(QStringLiteral("d0/e0/first.txt"), "first tree");
    QFile file(second + QStringLiteral("/second.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("second tree") == 11);
    file.close();
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("second.txt")) == "second tree"; }));
    QVERIFY(!f.CollectedNames().contains(QStringLiteral("first.txt")));
}

void ArmTests::closingDuringTheArmEndsTheWindow() {
    WindowFixture f;
    MakeWideTree(f.target);
    f.window->show();
    QVERIFY(f.ChooseResult(f.result));
    QVERIFY(f.Choose(f.Button("browseTarget"), f.target));
    QVERIFY(f.window->Controller().IsArming());
    QSignalSpy finished(f.window.get(), &QDialog::finished);
    f.window->close();
    QVERIFY(finished.wait(5000) || finished.count() == 1);
    // The arm gives up at its next directory: destroying the window waits
    // for it and lets go of what it made.
    f.window.reset();
}

void ArmTests::aFuseTreeIsPolledAndSaysSo() {
    WindowFixture f;
    f.window->show();
    const QString source = f.dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    fixture::FuseMirror mirror(source.toStdString(), f.target.toStdString());
    QVERIFY(f.Arm());
    QVERIFY2(f.window->NoticeText().contains(f.target) && f.window->NoticeText().contains(QStringLiteral("fuse")),
             qPrintable(f.window->NoticeText()));
    QTRY_VERIFY(f.window->findChild<QLabel*>(QStringLiteral("noticeLine"))->height() > 0);

    // Written beneath the mount, where inotify on the mirror hears nothing:
    // the poll finds it.
    QFile file(source + QStringLiteral("/beneath.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("beneath") == 7);
    file.close();
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("beneath.txt")) == "beneath"; }));

    // A local tree chosen next has no notice.
    const QString local = f.dir.filePath(QStringLiteral("local"));
    QDir().mkpath(local);
    QVERIFY(f.ChooseTarget(local));
    QVERIFY(f.window->NoticeText().isEmpty());
    // The notice line takes no room without a notice.
    QTRY_COMPARE(f.window->findChild<QLabel*>(QStringLiteral("noticeLine"))->height(), 0);
}

void ArmTests::aLocalTreeHasNoNotice() {
    WindowFixture f;
    QVERIFY(f.Arm());
    QVERIFY(f.window->NoticeText().isEmpty());
    QVERIFY(!f.watch->IsPolling());
}

void ArmTests::anExhaustedWatchLimitIsSaid() {
    // The limit is a user namespace's own, and a process with threads cannot
    // enter one: the case runs again, by itself, as a program started in a
    // namespace with few watches.
    if (qEnvironmentVariableIsEmpty(kInOwnNamespace)) {
        const fixture::ProgramRun run = fixture::RunProgramInUserNamespace(
            fixture::InotifyLimits::Watches(10),
            {QCoreApplication::applicationFilePath().toStdString(), QTest::currentTestFunction()},
            {{kInOwnNamespace, "1"}});
        // Indented, so that its lines are not taken for this run's own.
        const QString output = QString::fromStdString(run.output).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        QVERIFY2(run.status == 0, qPrintable(QStringLiteral("exit status %1\n    %2").arg(run.status).arg(output)));
        return;
    }
    WindowFixture f;
    for (int i = 0; i < 20; ++i) QDir().mkpath(f.target + QStringLiteral("/d%1").arg(i));
    QVERIFY(f.Arm());
    QVERIFY2(f.window->NoticeText().contains(QStringLiteral("fs.inotify.max_user_watches")),
             qPrintable(f.window->NoticeText()));
    // The namespace's own limit with its value, not the full disk's words.
    QVERIFY2(f.window->NoticeText().contains(QStringLiteral("user.max_inotify_watches = 10")) &&
                 !f.window->NoticeText().contains(QStringLiteral("No space left")),
             qPrintable(f.window->NoticeText()));
    // While the limit holds every tick passes, so nothing is missed.
    f.Write(QStringLiteral("d19/unwatched.txt"), "still collected");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("unwatched.txt")) == "still collected"; }));
}

QTEST_MAIN(ArmTests)
#include "ArmTests.moc"
