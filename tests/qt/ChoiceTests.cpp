// Choosing the two directories: the picker, a cancel, the choice rules'
// acceptances and refusals as the window shows them, and a target chosen
// while a pass runs.
#include <QSignalSpy>
#include <QtTest>

#include "AppTexts.h"
#include "QtTestSupport.h"

namespace {

// What a refusal must leave as it was.
struct Snapshot {
    std::string target, result, targetShown, resultShown;
    const TreeWatch* tree;
    bool timer;
    QString targetEdit, resultEdit;

    explicit Snapshot(const WindowFixture& f)
        : target(f.watch->TargetPath()),
          result(f.watch->ResultPath()),
          targetShown(f.watch->TargetPath()),
          resultShown(f.watch->ResultPath()),
          tree(f.watch->Tree()),
          timer(f.watch->IsRunning()),
          targetEdit(f.Edit("targetDirectory")->text()),
          resultEdit(f.Edit("resultDirectory")->text()) {}
    bool operator==(const Snapshot& o) const {
        return target == o.target && result == o.result && targetShown == o.targetShown &&
               resultShown == o.resultShown && tree == o.tree && timer == o.timer && targetEdit == o.targetEdit &&
               resultEdit == o.resultEdit;
    }
};

}  // namespace

class ChoiceTests : public QObject {
    Q_OBJECT
private slots:
    void thePickerIsTheWindowsDirectoryChooser();
    void aCancelChangesNothing();
    void anAcceptedChoiceShowsItsPath();
    void aRefusalShowsItsBoxAndChangesNothing_data();
    void aRefusalShowsItsBoxAndChangesNothing();
    void aTargetChosenDuringAPassTakesOverWhenItEnds();
};

void ChoiceTests::thePickerIsTheWindowsDirectoryChooser() {
    WindowFixture f;
    f.window->show();
    QTest::mouseClick(f.Button("browseTarget"), Qt::LeftButton);
    QFileDialog* picker = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (picker = f.window->findChild<QFileDialog*>()) && picker->isVisible(); }));
    QCOMPARE(picker->windowTitle(), QString::fromUtf8(QM_TEXT_PICKER_TITLE));
    QCOMPARE(picker->fileMode(), QFileDialog::Directory);
    QVERIFY(picker->testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(picker->parentWidget(), f.window.get());
    QCOMPARE(picker->windowModality(), Qt::WindowModal);
    picker->reject();
}

void ChoiceTests::aCancelChangesNothing() {
    WindowFixture f;
    QVERIFY(f.Arm());
    const Snapshot before(f);
    QVERIFY(f.ChooseTarget(QString()));
    QVERIFY(f.ChooseResult(QString()));
    QVERIFY(Snapshot(f) == before);
    QVERIFY(f.window->findChild<QMessageBox*>() == nullptr);
}

void ChoiceTests::anAcceptedChoiceShowsItsPath() {
    WindowFixture f;
    // A name in Japanese, so that the bytes go to the engine and back intact.
    const QString target = f.dir.filePath(QString::fromUtf8("監視 ﾌｫﾙﾀﾞ"));
    QDir().mkpath(target);

    QVERIFY(f.ChooseResult(f.result));
    QCOMPARE(f.Edit("resultDirectory")->text(), f.result);
    QCOMPARE(f.watch->ResultPath(), ToPath(f.result));
    QVERIFY(!f.watch->IsWatching());  // a result alone starts no watch

    QVERIFY(f.ChooseTarget(target));
    QCOMPARE(f.Edit("targetDirectory")->text(), target);
    QCOMPARE(f.watch->TargetPath(), std::string(target.toUtf8().constData()));
    const TreeWatch* first = f.watch->Tree();
    QVERIFY(first != nullptr);

    // A directory whose name merely begins with the target's is no part of
    // its tree.
    const QString sibling = target + QStringLiteral("2");
    QDir().mkpath(sibling);
    QVERIFY(f.ChooseResult(sibling));
    QCOMPARE(f.Edit("resultDirectory")->text(), sibling);
    QVERIFY(f.window->findChild<QMessageBox*>() == nullptr);

    // The same target again restarts the watch.
    QVERIFY(f.ChooseTarget(target));
    QVERIFY(f.watch->Tree() != nullptr);
    QVERIFY(f.watch->IsRunning());
    QCOMPARE(f.Edit("targetDirectory")->text(), target);
}

void ChoiceTests::aRefusalShowsItsBoxAndChangesNothing_data() {
    QTest::addColumn<bool>("target");  // which button proposes
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QString>("rule");  // the message's first line
    const QString result = QString::fromUtf8(QM_TEXT_RESULT_REFUSAL);
    const QString target = QString::fromUtf8(QM_TEXT_TARGET_REFUSAL);
    QTest::newRow("result equal to the target") << false << "target" << result;
    QTest::newRow("result inside the target") << false << "target/inner" << result;
    QTest::newRow("result inside the target through a link") << false << "link/inner" << result;
    QTest::newRow("target equal to the result") << true << "result" << target;
    QTest::newRow("target holding the result") << true << "" << target;
}

void ChoiceTests::aRefusalShowsItsBoxAndChangesNothing() {
    QFETCH(bool, target);
    QFETCH(QString, proposal);
    QFETCH(QString, rule);
    WindowFixture f;
    QVERIFY(f.Arm());
    QVERIFY(QFile::link(f.target, f.dir.filePath(QStringLiteral("link"))));
    const QString path = proposal.isEmpty() ? f.dir.path() : f.dir.filePath(proposal);
    QDir().mkpath(path);
    const Snapshot before(f);

    QVERIFY(target ? f.ChooseTarget(path) : f.ChooseResult(path));
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    // The rule, and the two directories it met, as they were chosen.
    const QString resultPath = target ? f.result : path;
    const QString targetPath = target ? path : f.target;
    QCOMPARE(box->text(),
             rule + QStringLiteral("\n\nResultDirectory の %1 は TargetDirectory の %2 のﾂﾘｰの中にあります。")
                        .arg(resultPath, targetPath));
    QCOMPARE(box->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    QCOMPARE(box->parentWidget(), f.window.get());
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
    QVERIFY(box->windowModality() != Qt::NonModal);
    QVERIFY(Snapshot(f) == before);

    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(f.window->findChild<QMessageBox*>() == nullptr);
    QVERIFY(Snapshot(f) == before);
    // The watch still delivers where it did.
    f.Write(QStringLiteral("after/refusal.txt"), "still here");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("refusal.txt")) == "still here"; }));
}

void ChoiceTests::aTargetChosenDuringAPassTakesOverWhenItEnds() {
    WindowFixture f;
    QVERIFY(f.Arm());
    const QString second = f.dir.filePath(QStringLiteral("second"));
    QDir().mkpath(second);
    for (int i = 0; i < 3; ++i) f.Write(QStringLiteral("deep/file%1.txt").arg(i), "old tree");

    PassGate gate(*f.watch, 1);
    f.window->CheckForPass();
    QVERIFY(f.window->IsPassRunning());
    QVERIFY(gate.WaitUntilHeld());

    const TreeWatch* watching = f.watch->Tree();
    QVERIFY(f.ChooseTarget(second));
    // Nothing has changed yet: the pass goes on over the tree it started on.
    QCOMPARE(f.watch->TargetPath(), ToPath(f.target));
    QCOMPARE(f.watch->Tree(), watching);
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);

    gate.Open();
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.watch->TargetPath(), ToPath(second));
    QCOMPARE(f.Edit("targetDirectory")->text(), second);
    QCOMPARE(f.CollectedNames().size(), 3);

    // The new watch sees a change in the new tree that comes right after.
    QFile file(second + QStringLiteral("/new.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("new tree");
    file.close();
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("new.txt")) == "new tree"; }));
}

QTEST_MAIN(ChoiceTests)
#include "ChoiceTests.moc"
