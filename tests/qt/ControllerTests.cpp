// The controller's states and rules, driven through its calls and signals
// without a window: arms and passes on one worker thread; passes that
// follow the tree's events by themselves, and no wake-up while nothing
// changes; a file still being written said and held back until it is
// whole; no pass while one runs or while a report waits; a target chosen
// during a pass waits for its end, one chosen during an arm stops it and
// arms the new tree; closing during a pass waits for its stop, closing
// during an arm does not wait.
#include <fcntl.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QtTest>

#include "CopyJobs.h"
#include "PassStatus.h"
#include "QtTestSupport.h"
#include "WatchController.h"
#include "WatchTexts.h"

namespace {

using State = WatchController::State;

// A controller over a hooked watch, and every state it has been in.
struct ControllerFixture : TreeFixture {
    HookedWatch* watch;
    std::unique_ptr<WatchController> controller;
    QList<State> states;
    int passesAsked = 0;  // of the worker, whether or not it has run them yet

    ControllerFixture() {
        auto owned = std::make_unique<HookedWatch>();
        watch = owned.get();
        controller = std::make_unique<WatchController>(std::move(owned));
        QObject::connect(controller.get(), &WatchController::StateChanged,
                         [this](State state) { states.append(state); });
        QObject::connect(controller.get(), &WatchController::PassAsked, [this] { ++passesAsked; });
    }

    void ChooseTarget(const QString& path) const { controller->ChooseTarget(ToPath(path)); }
    bool WaitFor(State state) const {
        return QTest::qWaitFor([&] { return controller->GetState() == state; });
    }
    bool Arm() const {
        controller->ChooseResult(ToPath(result));
        ChooseTarget(target);
        return WaitFor(State::idle) && watch->IsWatching();
    }
    bool TickUntil(const std::function<bool()>& done) const {
        return QTest::qWaitFor([&] {
            controller->CheckForPass();
            return done();
        });
    }
    // Ticks until a pass starts, with a pass owed.
    bool StartPass() const {
        watch->RequestPass();
        return TickUntil([&] { return controller->GetState() == State::passing; });
    }
    bool WaitForPassEnd() const {
        return QTest::qWaitFor([&] { return !controller->IsPassRunning(); });
    }
    // Armed, and the pass that follows an arm by itself has ended.
    bool ArmAndPassOnce() const {
        return Arm() && QTest::qWaitFor([&] { return watch->Totals().passes > 0 && !controller->IsPassRunning(); });
    }
    // Nothing is due: no pass runs, and no timer is set to wake the watch.
    bool WaitUntilAsleep() const {
        return QTest::qWaitFor([&] { return !controller->IsPassRunning() && !watch->IsWakeTimerActive(); });
    }
};

PassOutcome FailedWith(const PassError& error) {
    PassOutcome outcome;
    outcome.ending = PassOutcome::failed;
    outcome.errors.push_back(error);
    return outcome;
}

}  // namespace

class ControllerTests : public QObject {
    Q_OBJECT
private slots:
    void armsAndPassesRunOnOneWorkerThread();
    void passesFollowTheTreesEventsAndNothingWakesAnIdleWatch();
    void aFileHeldOpenIsSaidAndCollectedOnceItIsClosed();
    void aFileHeldOpenAndQuietIsCollectedAfterTheSettle();
    void noPassStartsWhileOneRuns();
    void aReportHoldsBackPassesUntilDismissed_data();
    void aReportHoldsBackPassesUntilDismissed();
    void aTargetChosenDuringAPassWaitsForItsEnd();
    void aTargetChosenDuringAnArmStopsItAndArmsTheNewTree_data();
    void aTargetChosenDuringAnArmStopsItAndArmsTheNewTree();
    void closingDuringAPassWaitsForItsStop();
    void closingDuringAnArmEndsAtOnce();
    void closingWhenIdleEndsAtOnce();
};

void ControllerTests::armsAndPassesRunOnOneWorkerThread() {
    ControllerFixture f;
    QCOMPARE(f.controller->GetState(), State::idle);
    QVERIFY(f.Arm());
    f.Write(QStringLiteral("a/b.txt"), "b");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("b.txt")) == "b"; }));
    QVERIFY(f.WaitForPassEnd());

    const QThread* worker = f.controller->Worker()->thread();
    QVERIFY(worker != QThread::currentThread());
    QCOMPARE(f.watch->m_armThread.load(), worker);
    QCOMPARE(f.watch->m_passThread.load(), worker);
    QCOMPARE(f.states, QList<State>({State::arming, State::idle, State::passing, State::idle}));
}

// No test's wake: the tree watch's descriptor and the settle's timer.
void ControllerTests::passesFollowTheTreesEventsAndNothingWakesAnIdleWatch() {
    ControllerFixture f;
    QVERIFY(f.ArmAndPassOnce());
    QVERIFY(f.WaitUntilAsleep());
    const int passes = f.watch->m_passes.load();
    f.Write(QStringLiteral("a/b/by-events.txt"), "by the events");
    QTRY_COMPARE(f.Collected(QStringLiteral("by-events.txt")), QByteArray("by the events"));
    QVERIFY(f.WaitUntilAsleep());
    QVERIFY(f.watch->m_passes.load() > passes);
    QCOMPARE(f.controller->GetState(), State::idle);
}

void ControllerTests::aFileHeldOpenIsSaidAndCollectedOnceItIsClosed() {
    ControllerFixture f;
    QVERIFY(f.ArmAndPassOnce());
    const QByteArray path = QFile::encodeName(f.target + QStringLiteral("/held.log"));
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "first\n", 6), ssize_t(6));
    const QString waiting = BeingWrittenText(1).text;
    QTRY_VERIFY(f.controller->Status().text.contains(waiting));
    QVERIFY(!f.controller->IsPassRunning());
    QVERIFY(!QFile::exists(f.result + QStringLiteral("/held.log")));
    QCOMPARE(write(fd, "second\n", 7), ssize_t(7));
    QCOMPARE(close(fd), 0);
    QTRY_COMPARE(f.Collected(QStringLiteral("held.log")), QByteArray("first\nsecond\n"));
    QTRY_VERIFY(!f.controller->Status().text.contains(waiting));
}

// The settle made short for the test: a writer that keeps its file open
// and writes nothing more gets its file collected all the same.
void ControllerTests::aFileHeldOpenAndQuietIsCollectedAfterTheSettle() {
    ControllerFixture f;
    WatchTiming timing;
    timing.fileSettle = std::chrono::milliseconds(300);
    f.watch->SetTiming(timing);
    QVERIFY(f.ArmAndPassOnce());
    const QByteArray path = QFile::encodeName(f.target + QStringLiteral("/kept-open.log"));
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "quiet now\n", 10), ssize_t(10));
    QTRY_VERIFY(f.controller->Status().text.contains(BeingWrittenText(1).text));
    QTRY_COMPARE(f.Collected(QStringLiteral("kept-open.log")), QByteArray("quiet now\n"));
    QVERIFY(!f.controller->Status().text.contains(BeingWrittenText(1).text));
    close(fd);
}

void ControllerTests::noPassStartsWhileOneRuns() {
    ControllerFixture f;
    QVERIFY(f.Arm());
    f.Write(QStringLiteral("one.txt"), "one");
    PassGate gate(*f.watch, 1);
    QVERIFY(f.StartPass());
    QVERIFY(gate.WaitUntilHeld());

    // A change made now is for the next pass: ticks start none meanwhile.
    const int asked = f.passesAsked;
    f.Write(QStringLiteral("d/two.txt"), "two");
    for (int i = 0; i < 5; ++i) {
        f.controller->CheckForPass();
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.passesAsked, asked);
    QCOMPARE(f.controller->GetState(), State::passing);

    gate.Open();
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("two.txt")) == "two"; }));
    QCOMPARE(f.watch->m_passes.load(), 2);
}

void ControllerTests::aReportHoldsBackPassesUntilDismissed_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("repeated");
    QTest::newRow("a file error") << int(PassError::file) << false;
    QTest::newRow("a memory error") << int(PassError::memory) << false;
    QTest::newRow("a file error the pass before had too") << int(PassError::file) << true;
}

void ControllerTests::aReportHoldsBackPassesUntilDismissed() {
    QFETCH(int, kind);
    QFETCH(bool, repeated);
    ControllerFixture f;
    const PassError error{PassError::Kind(kind), EIO, "/dev/broken", repeated};
    f.watch->m_standIn = [error](int pass) -> std::optional<PassOutcome> {
        if (pass == 1) return FailedWith(error);
        return std::nullopt;
    };
    QSignalSpy reports(f.controller.get(), &WatchController::ReportNeeded);
    QVERIFY(f.Arm());
    QVERIFY(f.StartPass());
    QVERIFY(f.WaitForPassEnd());

    if (repeated) {
        // Said before: no box, and passes go on.
        QCOMPARE(reports.count(), 0);
        QVERIFY(!f.controller->IsReportOpen());
        QVERIFY(f.StartPass());
        QVERIFY(f.WaitForPassEnd());
        QCOMPARE(f.watch->m_passes.load(), 2);
        return;
    }
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports[0][0].toString(), FromText(PassErrorText(error)));
    QCOMPARE(reports[0][1].toBool(), kind == PassError::memory);
    QVERIFY(f.controller->IsReportOpen());
    const int asked = f.passesAsked;
    for (int i = 0; i < 5; ++i) {
        f.watch->RequestPass();
        f.controller->CheckForPass();
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.passesAsked, asked);
    QCOMPARE(f.controller->GetState(), State::idle);

    f.controller->ReportDismissed();
    QVERIFY(f.StartPass());
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.watch->m_passes.load(), 2);
    QCOMPARE(reports.count(), 1);
}

void ControllerTests::aTargetChosenDuringAPassWaitsForItsEnd() {
    ControllerFixture f;
    QVERIFY(f.Arm());
    for (int i = 0; i < 3; ++i) f.Write(QStringLiteral("deep/file%1.txt").arg(i), "old tree");
    const QString second = f.Directory(QStringLiteral("second"));
    const QString third = f.Directory(QStringLiteral("third"));
    PassGate gate(*f.watch, 1);
    QVERIFY(f.StartPass());
    QVERIFY(gate.WaitUntilHeld());
    QSignalSpy directories(f.controller.get(), &WatchController::DirectoriesChanged);

    // The last one chosen wins; nothing changes before the pass's end.
    f.ChooseTarget(second);
    f.ChooseTarget(third);
    QCOMPARE(f.controller->PendingTarget(), std::optional<std::string>(ToPath(third)));
    QCOMPARE(f.controller->GetState(), State::passing);
    QCOMPARE(f.watch->TargetPath(), ToPath(f.target));
    QCOMPARE(directories.count(), 0);
    QVERIFY(f.controller->Status().text.contains(TargetWaitsText().text));
    QCOMPARE(f.watch->m_arms.load(), 1);

    gate.Open();
    QVERIFY(f.WaitForPassEnd());
    QVERIFY(f.WaitFor(State::idle));
    QCOMPARE(f.watch->TargetPath(), ToPath(third));
    QCOMPARE(f.controller->PendingTarget(), std::nullopt);
    QCOMPARE(f.watch->m_arms.load(), 2);
    QVERIFY(f.watch->Tree() != nullptr);
    QCOMPARE(f.CollectedNames().size(), 3);
    QCOMPARE(f.states,
             QList<State>({State::arming, State::idle, State::passing, State::idle, State::arming, State::idle}));
}

void ControllerTests::aTargetChosenDuringAnArmStopsItAndArmsTheNewTree_data() {
    QTest::addColumn<bool>("ignoresStop");
    QTest::newRow("the arm gives up") << false;
    QTest::newRow("the arm ends just before its stop") << true;
}

void ControllerTests::aTargetChosenDuringAnArmStopsItAndArmsTheNewTree() {
    QFETCH(bool, ignoresStop);
    ControllerFixture f;
    const QString second = f.Directory(QStringLiteral("second"));
    f.controller->ChooseResult(ToPath(f.result));
    ArmGate gate(*f.watch, 1, ignoresStop);
    f.ChooseTarget(f.target);
    QVERIFY(gate.WaitUntilHeld());
    QCOMPARE(f.controller->GetState(), State::arming);
    f.watch->RequestPass();
    f.controller->CheckForPass();  // no pass while the watch is armed
    QCOMPARE(f.passesAsked, 0);

    f.ChooseTarget(second);
    if (!ignoresStop) QTRY_COMPARE(f.watch->m_heldArmsStopped.load(), 1);
    gate.Open();
    QVERIFY(f.WaitFor(State::idle));
    QCOMPARE(f.watch->m_heldArmsStopped.load(), 1);
    QCOMPARE(f.watch->m_arms.load(), 2);
    QCOMPARE(f.watch->TargetPath(), ToPath(second));
    // Watched by the second arm's tree watch, not by the first's or by none.
    QVERIFY(f.watch->Tree() != nullptr);
    QVERIFY(f.watch->IsRunning());
    // Armed once; the passes that follow come by themselves.
    QCOMPARE(f.states.mid(0, 2), QList<State>({State::arming, State::idle}));
    QVERIFY(!f.states.mid(2).contains(State::arming));
    QFile file(second + QStringLiteral("/second.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("second") == 6);
    file.close();
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("second.txt")) == "second"; }));
}

void ControllerTests::closingDuringAPassWaitsForItsStop() {
    ControllerFixture f;
    QVERIFY(f.Arm());
    for (int i = 0; i < 12; ++i) f.Write(QStringLiteral("d%1/part%1.bin").arg(i), QByteArray(1000, char('a' + i)));
    const QString second = f.Directory(QStringLiteral("second"));
    QSignalSpy ready(f.controller.get(), &WatchController::ReadyToClose);
    PassGate gate(*f.watch, 1);
    QVERIFY(f.StartPass());
    QVERIFY(gate.WaitUntilHeld());
    f.ChooseTarget(second);
    const int asked = f.passesAsked;

    QVERIFY(!f.controller->RequestClose());
    QCOMPARE(f.controller->GetState(), State::closing);
    QVERIFY(f.controller->IsPassRunning());
    QCOMPARE(f.controller->Status(), StoppingText());
    // Nothing starts any more, and asking again changes nothing.
    f.ChooseTarget(f.target);
    f.controller->ChooseResult(ToPath(second));
    f.watch->RequestPass();
    f.controller->CheckForPass();
    QCOMPARE(f.passesAsked, asked);
    QVERIFY(!f.controller->RequestClose());
    QCOMPARE(f.watch->ResultPath(), ToPath(f.result));
    QCOMPARE(f.controller->PendingTarget(), std::nullopt);
    QCOMPARE(ready.count(), 0);

    gate.Open();
    QVERIFY(ready.wait(5000) || ready.count() == 1);
    QCOMPARE(f.controller->GetState(), State::closed);
    QVERIFY(!f.controller->IsPassRunning());
    QVERIFY(!f.watch->IsWatching());
    QVERIFY(!f.watch->IsRunning());
    // It stopped after the files it was on, one on each copy worker at the
    // most; the target chosen during the pass was never armed.
    const qsizetype collected = f.CollectedNames().size();
    QVERIFY2(collected >= 1 && collected <= CopyWorkers(), qPrintable(QString::number(collected)));
    QCOMPARE(f.passesAsked, asked);
    QCOMPARE(f.watch->m_arms.load(), 1);
    QVERIFY(f.controller->RequestClose());
    QCOMPARE(ready.count(), 1);
}

void ControllerTests::closingDuringAnArmEndsAtOnce() {
    ControllerFixture f;
    QSignalSpy ready(f.controller.get(), &WatchController::ReadyToClose);
    f.controller->ChooseResult(ToPath(f.result));
    ArmGate gate(*f.watch, 1);
    // Queued after the controller's own connection: counted once the
    // controller has heard the arm's end.
    int armsEnded = 0;
    QObject::connect(f.controller->Worker(), &WatchWorker::Armed, f.controller.get(), [&] { ++armsEnded; });
    f.ChooseTarget(f.target);
    QVERIFY(gate.WaitUntilHeld());

    QVERIFY(f.controller->RequestClose());
    QCOMPARE(f.controller->GetState(), State::closed);
    // The arm is asked to stop, and its end starts no watch.
    QTRY_COMPARE(armsEnded, 1);
    QCOMPARE(f.watch->m_heldArmsStopped.load(), 1);
    QVERIFY(!f.watch->IsWatching());
    QVERIFY(!f.watch->IsRunning());
    QCOMPARE(f.controller->GetState(), State::closed);
    QCOMPARE(ready.count(), 0);
}

void ControllerTests::closingWhenIdleEndsAtOnce() {
    ControllerFixture f;
    QVERIFY(f.Arm());
    const int asked = f.passesAsked;
    QVERIFY(f.controller->RequestClose());
    QCOMPARE(f.controller->GetState(), State::closed);
    QVERIFY(!f.watch->IsWatching());
    QVERIFY(!f.watch->IsRunning());
    f.watch->RequestPass();
    f.controller->CheckForPass();
    QCOMPARE(f.passesAsked, asked);
}

QTEST_MAIN(ControllerTests)
#include "ControllerTests.moc"
