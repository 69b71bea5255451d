// The status line says what happened: that the watch watches and since
// when, a pass's progress, what the last copying pass copied (a pass that
// copies nothing leaves it), the totals beside it, and what a pass that
// could not copy met. A text too long for the line goes on in further
// lines; only a path too long for a line of its own is shortened, in its
// middle. The suite runs under ja_JP.UTF-8: the texts are the program's
// Japanese ones.
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "PassStatus.h"
#include "QtTestSupport.h"
#include "StatusLine.h"
#include "WatchTexts.h"

namespace {

const QString kEllipsis(QChar(0x2026));

// "HH:mm:ss " and the rest: the rest, or a null string without the time.
QString AfterTime(const QString& status) {
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    return time.match(status).hasMatch() ? status.mid(9) : QString();
}

QString Totals(int files, int bytes, int notCollected) {
    QString totals = QStringLiteral("合計 %1 ﾌｧｲﾙ, %2 ﾊﾞｲﾄ").arg(files).arg(bytes);
    if (notCollected > 0) totals += QStringLiteral(" (%1 ﾌｧｲﾙ は集めていません)").arg(notCollected);
    return totals;
}

// A pass's own files left out for a newer file of their name.
QString NotKept(int files) {
    return QStringLiteral(" (同じ名前の新しいﾌｧｲﾙがあるため %1 ﾌｧｲﾙ は集めていません)").arg(files);
}

QString Armed(int64_t referenceTime) {
    const QString since = QDateTime::fromMSecsSinceEpoch(referenceTime / 1000000).toString("yyyy-MM-dd HH:mm:ss");
    return since + QStringLiteral(" 以降に書き込まれたﾌｧｲﾙを監視しています");
}

PassOutcome Ended(PassOutcome::Ending ending, int copied = 0, uint64_t bytes = 0) {
    PassOutcome outcome;
    outcome.ending = ending;
    outcome.copied = copied;
    outcome.bytes = bytes;
    return outcome;
}

}  // namespace

class StatusTests : public QObject {
    Q_OBJECT
private slots:
    void theLineSaysWhatEachStepDid();
    void aResultNotChosenYetIsNotSaidToBeMissing();
    void theProgressCountsTheFilesToCopy();
    void aPassThatCouldNotCopySaysSo_data();
    void aPassThatCouldNotCopySaysSo();
    void aLongTextWrapsAndOnlyALongPathIsShortened_data();
    void aLongTextWrapsAndOnlyALongPathIsShortened();
    void aLongPathInTheWindowKeepsBothEnds();
};

void StatusTests::theLineSaysWhatEachStepDid() {
    WindowFixture f;
    QCOMPARE(f.window->StatusText(), QString());
    QSignalSpy said(&f.window->Controller(), &WatchController::StatusChanged);
    // Written before the arm, so the first pass takes them all: of the two
    // files named same.txt the newer is collected, the older is not.
    const QString older = f.Write(QStringLiteral("one/same.txt"), "older");
    QFile file(older);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-50), QFileDevice::FileModificationTime));
    file.close();
    f.Write(QStringLiteral("two/same.txt"), "newest");
    f.Write(QStringLiteral("other.txt"), "other");
    QVERIFY(f.Arm());

    // The arm, and once armed since when files are collected.
    QVERIFY(said.count() >= 2);
    QCOMPARE(said[0][0].value<StatusText>().text, QStringLiteral("監視の準備をしています..."));
    QCOMPARE(said[1][0].value<StatusText>().text, Armed(f.watch->ReferenceTime()));

    // What the pass copied, and the totals beside it.
    QVERIFY(f.TickUntil([&] { return f.CollectedNames().size() == 2; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.Collected(QStringLiteral("same.txt")), QByteArray("newest"));
    const QString copied = f.window->StatusText();
    // The pass's own figures, and the run's.
    QCOMPARE(AfterTime(copied),
             QStringLiteral("2 ﾌｧｲﾙ, 11 ﾊﾞｲﾄ をｺﾋﾟｰしました") + NotKept(1) + QStringLiteral(" — ") + Totals(2, 11, 1));

    // A pass that copies nothing leaves what the last one said.
    const int passes = f.watch->m_passes.load();
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() > passes; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), copied);

    // The next copying pass says what it copied, and leaves out nothing
    // that was not left out before; the totals add up.
    f.Write(QStringLiteral("three/third.txt"), "abc");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("third.txt")) == "abc"; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(AfterTime(f.window->StatusText()), QStringLiteral("1 ﾌｧｲﾙ, 3 ﾊﾞｲﾄ をｺﾋﾟｰしました — ") + Totals(3, 14, 1));

    // Armed again, it says so, with the totals since the start.
    QVERIFY(f.ChooseTarget(f.target));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), Armed(f.watch->ReferenceTime()) + QStringLiteral(" — ") + Totals(3, 14, 1));
}

// Before a result directory is chosen, the passes that find none say
// nothing of one; once one is chosen and is not there, they say so.
void StatusTests::aResultNotChosenYetIsNotSaidToBeMissing() {
    WindowFixture f;
    f.Write(QStringLiteral("early.txt"), "early");
    QVERIFY(f.ChooseTarget(f.target));
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() > 0; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), Armed(f.watch->ReferenceTime()));

    f.window->Controller().ChooseResult(ToPath(f.dir.filePath(QStringLiteral("not there yet"))));
    const int passes = f.watch->m_passes.load();
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() > passes; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(AfterTime(f.window->StatusText()), QStringLiteral("ResultDirectory が見つからないためｺﾋﾟｰしませんでした"));
}

// The progress counts the files the pass copies, and their bytes: not a
// file a newer one of its name keeps out, nor one whose copy holds it
// already. The pass's line gives its own figures, "in all" the run's.
void StatusTests::theProgressCountsTheFilesToCopy() {
    WindowFixture f;
    f.Write(QStringLiteral("kept.txt"), "kept");
    QVERIFY(f.Arm());
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("kept.txt")) == "kept"; }));
    QVERIFY(f.WaitForPassEnd());

    PassGate gate(*f.watch, 1);
    const QString older = f.Write(QStringLiteral("a/same.txt"), "older");
    QFile file(older);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-50), QFileDevice::FileModificationTime));
    file.close();
    f.Write(QStringLiteral("b/same.txt"), "newest");
    f.Write(QStringLiteral("new.txt"), "new");
    QVERIFY(f.TickUntil([&] { return gate.IsHeld(); }));
    // new.txt and b/same.txt: 2 files of 9 bytes.
    QTRY_VERIFY2(f.window->StatusText().contains(QStringLiteral(" / 2 ﾌｧｲﾙ, ")) &&
                     f.window->StatusText().contains(QStringLiteral(" / 9 ﾊﾞｲﾄ")),
                 qPrintable(f.window->StatusText()));
    gate.Open();
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(AfterTime(f.window->StatusText()),
             QStringLiteral("2 ﾌｧｲﾙ, 9 ﾊﾞｲﾄ をｺﾋﾟｰしました") + NotKept(1) + QStringLiteral(" — ") + Totals(3, 13, 1));
}

void StatusTests::aPassThatCouldNotCopySaysSo_data() {
    QTest::addColumn<PassOutcome>("outcome");
    QTest::addColumn<QString>("said");  // after the time

    QTest::newRow("no result directory") << Ended(PassOutcome::noResult)
                                         << QStringLiteral("ResultDirectory が見つからないためｺﾋﾟｰしませんでした");
    PassOutcome refused = Ended(PassOutcome::resultRefused);
    QTest::newRow("a result inside the tree") << refused << FromText(ResultRefusalText(PassOutcome::inTree));
    refused.refusal = PassOutcome::throughLink;
    QTest::newRow("a result through a link") << refused << FromText(ResultRefusalText(PassOutcome::throughLink));
    QTest::newRow("a target through a link") << Ended(PassOutcome::targetRefused) << FromText(TargetRefusalText());

    // Said before, so no box holds the passes back.
    PassOutcome failed = Ended(PassOutcome::failed, 1, 5);
    failed.errors = {{PassError::file, EACCES, "/t/a", true}, {PassError::file, EIO, "/t/b", true}};
    QTest::newRow("files not collected")
        << failed << QStringLiteral("ｺﾋﾟｰ失敗: 2 ﾌｧｲﾙ を集められませんでした (1 ﾌｧｲﾙ, 5 ﾊﾞｲﾄ はｺﾋﾟｰしました)");
    PassOutcome memory = Ended(PassOutcome::failed);
    memory.errors = {{PassError::memory, 0, "", true}};
    QTest::newRow("out of memory") << memory << QStringLiteral("ｺﾋﾟｰ失敗: ﾒﾓﾘが不足しました");
    PassOutcome waiting = Ended(PassOutcome::completed);
    waiting.waitingForRoom = 1;
    QTest::newRow("a file waiting for room")
        << waiting << QStringLiteral("ResultDirectory の空き容量が足りないため 1 ﾌｧｲﾙ はまだｺﾋﾟｰできません");
    QTest::newRow("stopped") << Ended(PassOutcome::stopped, 2, 20)
                             << QStringLiteral("2 ﾌｧｲﾙ, 20 ﾊﾞｲﾄ をｺﾋﾟｰしたところで中止しました");
}

void StatusTests::aPassThatCouldNotCopySaysSo() {
    QFETCH(PassOutcome, outcome);
    QFETCH(QString, said);
    WindowFixture f;
    f.Write(QStringLiteral("first.txt"), "first");
    QVERIFY(f.Arm());
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("first.txt")) == "first"; }));
    QVERIFY(f.WaitForPassEnd());
    const QString copied = f.window->StatusText().section(QStringLiteral(" — "), 0, 0);
    QCOMPARE(AfterTime(copied), QStringLiteral("1 ﾌｧｲﾙ, 5 ﾊﾞｲﾄ をｺﾋﾟｰしました"));

    const int standIn = f.watch->m_passes.load() + 1;
    f.watch->m_standIn = [outcome, standIn](int pass) -> std::optional<PassOutcome> {
        if (pass == standIn) return outcome;
        return std::nullopt;
    };
    // What the pass's end said, whatever the timer's passes said after it.
    QSignalSpy spoken(&f.window->Controller(), &WatchController::StatusChanged);
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() >= standIn; }));
    QVERIFY(f.WaitForPassEnd());
    // The first pass's end said, not its progress (shown once it has run for
    // a while).
    QString status;
    for (const QList<QVariant>& signal : spoken) {
        status = signal[0].value<StatusText>().text;
        if (!AfterTime(status).isNull()) break;
    }
    QVERIFY2(AfterTime(status).startsWith(said + QStringLiteral(" — 合計 ")), qPrintable(status));
    QVERIFY(!f.window->IsReportOpen());

    // Once a pass has nothing to tell again, what the last copying pass
    // said is back: the first pass's, or the one just made if it copied.
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() > standIn; }));
    QVERIFY(f.WaitForPassEnd());
    const QString back = outcome.copied == 0
                             ? AfterTime(copied)
                             : QStringLiteral("%1 ﾌｧｲﾙ, %2 ﾊﾞｲﾄ をｺﾋﾟｰしました").arg(outcome.copied).arg(outcome.bytes);
    QVERIFY2(AfterTime(f.window->StatusText()).startsWith(back + QStringLiteral(" — 合計 ")),
             qPrintable(f.window->StatusText()));
}

void StatusTests::aLongTextWrapsAndOnlyALongPathIsShortened_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("path");    // none when empty
    QTest::addColumn<QString>("after");   // in the path's part
    QTest::addColumn<QString>("beside");  // a second part; none when empty
    QTest::addColumn<QString>("shown");   // on "one line", on "lines", or with its "path" shortened

    QString deep;
    for (int i = 0; i < 20; ++i) deep += QStringLiteral("/directory-%1").arg(i);
    deep += QStringLiteral("/name.txt");
    const QString words = QStringLiteral("Copying files: 3 of 10 done, 1,234 of 5,678 bytes; now ");
    const QString totals =
        QStringLiteral("in all 7 files, 9,999 bytes; 3 files not collected (a newer file has the same name)");
    QTest::newRow("a short status") << QStringLiteral("Now ") << QStringLiteral("/t/a.txt") << QString() << QString()
                                    << "one line";
    QTest::newRow("two parts too long for one line")
        << words << QStringLiteral("/t/a.txt") << QString() << totals << "lines";
    QTest::newRow("words too long for a line") << words.repeated(4) << QString() << QString() << QString() << "lines";
    QTest::newRow("a long path at the end") << words << deep << QString() << QString() << "path";
    QTest::newRow("a long path beside another part") << words << deep << QString() << totals << "path";
    QTest::newRow("a long path in quotes")
        << QStringLiteral("Not read: '") << deep << QStringLiteral("'.") << QString() << "path";
    QTest::newRow("long words and a long path") << words.repeated(4) << deep << QString() << QString() << "path";
}

void StatusTests::aLongTextWrapsAndOnlyALongPathIsShortened() {
    QFETCH(QString, before);
    QFETCH(QString, path);
    QFETCH(QString, after);
    QFETCH(QString, beside);
    QFETCH(QString, shown);
    StatusLine line;
    line.resize(line.fontMetrics().averageCharWidth() * 100, line.sizeHint().height());
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    const StatusText status = Beside(
        StatusWithPath(before + (path.isEmpty() ? QString() : QString(kPathMark)) + after, path), PlainStatus(beside));
    QCOMPARE(status.text, before + path + after + (beside.isEmpty() ? QString() : QStringLiteral(" — ") + beside));
    line.SetStatus(status);
    // As high as it asks to be, as a layout makes it.
    line.resize(line.width(), line.sizeHint().height());

    int lines = 0;
    const QString why = WhyNotShownWhole(&line, status, &lines);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    if (shown == "one line") {
        QCOMPARE(line.text(), status.text);
        QCOMPARE(lines, 1);
    }
    if (shown == "lines") QVERIFY2(lines > 1, qPrintable(line.text()));
    // Too long for one line, a status of parts gives each a line.
    if (shown == "lines" && !beside.isEmpty()) QCOMPARE(line.text(), status.Parts().join(QLatin1Char('\n')));
    if (shown != "path") QVERIFY2(!line.text().contains(kEllipsis), qPrintable(line.text()));
    if (shown == "path") QVERIFY2(line.text().contains(kEllipsis), qPrintable(line.text()));
    QVERIFY(line.toolTip().isEmpty());

    // Wide enough, the whole text shows on one line again.
    line.resize(line.fontMetrics().horizontalAdvance(status.text) + 10, line.height());
    QTRY_COMPARE(line.text(), status.text);
}

void StatusTests::aLongPathInTheWindowKeepsBothEnds() {
    WindowFixture f;
    QString relative;
    for (int i = 0; i < 10; ++i) relative += QStringLiteral("a-rather-long-directory-name-%1/").arg(i);
    const QString path = f.Write(relative + QStringLiteral("f.txt"), "12345");
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    PassGate gate(*f.watch, 1);
    QVERIFY(f.Arm());
    QVERIFY(f.TickUntil([&] { return gate.IsHeld(); }));
    const QString before = QStringLiteral("ｺﾋﾟｰ中 1 / 1 ﾌｧｲﾙ, 5 / 5 ﾊﾞｲﾄ: ");
    QTRY_COMPARE(f.window->StatusText(), before + path);
    auto* line = f.Child<QLabel>("statusLine");
    QTRY_VERIFY(f.window->height() == f.window->minimumHeight());
    const QString why = WhyNotShownWhole(line, f.window->Controller().Status());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(line->text().contains(kEllipsis), qPrintable(line->text()));
    QVERIFY(line->text().startsWith(before));
    QVERIFY(line->text().endsWith(QStringLiteral("/f.txt")));
}

QTEST_MAIN(StatusTests)
#include "StatusTests.moc"
