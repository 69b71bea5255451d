// The status line says what happened: that the watch watches and since
// when, a pass's progress, what the last copying pass copied (a pass that
// copies nothing leaves it), the totals beside it, and what a pass that
// could not copy met. A text too long for the line is shortened in the
// middle of its path and is whole in the tooltip. The suite runs under
// ja_JP.UTF-8: the texts are the program's Japanese ones.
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

QString Totals(int nFiles, int nBytes, int nNotKept) {
    QString totals = QStringLiteral("合計 %1 ﾌｧｲﾙ, %2 ﾊﾞｲﾄ").arg(nFiles).arg(nBytes);
    if (nNotKept > 0)
        totals += QStringLiteral(" (同じ名前の新しいﾌｧｲﾙがあるため %1 ﾌｧｲﾙ は集めていません)").arg(nNotKept);
    return totals;
}

QString Armed(int64_t referenceTime) {
    const QString since = QDateTime::fromMSecsSinceEpoch(referenceTime / 1000000).toString("yyyy-MM-dd HH:mm:ss");
    return since + QStringLiteral(" 以降に書き込まれたﾌｧｲﾙを監視しています");
}

// Whether shown is whole, except for the middle of path, which gave way to
// an ellipsis with something of the path on both sides.
bool IsShortenedInPath(const QString& shown, const QString& before, const QString& path, const QString& after) {
    if (!shown.startsWith(before) || !shown.endsWith(after)) return false;
    const QString middle = shown.mid(before.size(), shown.size() - before.size() - after.size());
    const qsizetype at = middle.indexOf(kEllipsis);
    return at > 0 && at < middle.size() - 1 && path.startsWith(middle.left(at)) && path.endsWith(middle.mid(at + 1));
}

bool Fits(const QLabel* line) {
    return line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width();
}

PassOutcome Ended(PassOutcome::Ending ending, int nCopied = 0, uint64_t nBytes = 0) {
    PassOutcome outcome;
    outcome.ending = ending;
    outcome.copied = nCopied;
    outcome.bytes = nBytes;
    return outcome;
}

}  // namespace

class StatusTests : public QObject {
    Q_OBJECT
private slots:
    void theLineSaysWhatEachStepDid();
    void aResultNotChosenYetIsNotSaidToBeMissing();
    void aPassThatCouldNotCopySaysSo_data();
    void aPassThatCouldNotCopySaysSo();
    void aLongTextIsShortenedInItsPath_data();
    void aLongTextIsShortenedInItsPath();
    void aLongPathInANarrowWindowKeepsBothEnds();
};

void StatusTests::theLineSaysWhatEachStepDid() {
    CWindowFixture f;
    QCOMPARE(f.window->StatusText(), QString());
    QSignalSpy said(&f.window->Controller(), &CWatchController::StatusChanged);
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
    QCOMPARE(AfterTime(copied), QStringLiteral("2 ﾌｧｲﾙ, 11 ﾊﾞｲﾄ をｺﾋﾟｰしました — ") + Totals(2, 11, 1));
    QCOMPARE(f.Child<QLabel>("statusLine")->toolTip(), copied);

    // A pass that copies nothing leaves what the last one said.
    const int nPasses = f.watch->m_nPasses.load();
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_nPasses.load() > nPasses; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), copied);

    // The next copying pass says what it copied; the totals add up.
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
    CWindowFixture f;
    f.Write(QStringLiteral("early.txt"), "early");
    QVERIFY(f.ChooseTarget(f.target));
    QVERIFY(f.TickUntil([&] { return f.watch->m_nPasses.load() > 0; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), Armed(f.watch->ReferenceTime()));

    f.window->Controller().ChooseResult(ToPath(f.dir.filePath(QStringLiteral("not there yet"))));
    const int nPasses = f.watch->m_nPasses.load();
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_nPasses.load() > nPasses; }));
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(AfterTime(f.window->StatusText()), QStringLiteral("ResultDirectory が見つからないためｺﾋﾟｰしませんでした"));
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
    CWindowFixture f;
    f.Write(QStringLiteral("first.txt"), "first");
    QVERIFY(f.Arm());
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("first.txt")) == "first"; }));
    QVERIFY(f.WaitForPassEnd());
    const QString copied = f.window->StatusText().section(QStringLiteral(" — "), 0, 0);
    QCOMPARE(AfterTime(copied), QStringLiteral("1 ﾌｧｲﾙ, 5 ﾊﾞｲﾄ をｺﾋﾟｰしました"));

    const int nStandIn = f.watch->m_nPasses.load() + 1;
    f.watch->m_standIn = [outcome, nStandIn](int nPass) -> std::optional<PassOutcome> {
        if (nPass == nStandIn) return outcome;
        return std::nullopt;
    };
    // What the pass's end said, whatever the timer's passes said after it.
    QSignalSpy spoken(&f.window->Controller(), &CWatchController::StatusChanged);
    f.watch->RequestPass();
    QVERIFY(f.TickUntil([&] { return f.watch->m_nPasses.load() >= nStandIn; }));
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
    QVERIFY(f.TickUntil([&] { return f.watch->m_nPasses.load() > nStandIn; }));
    QVERIFY(f.WaitForPassEnd());
    const QString back = outcome.copied == 0
                             ? AfterTime(copied)
                             : QStringLiteral("%1 ﾌｧｲﾙ, %2 ﾊﾞｲﾄ をｺﾋﾟｰしました").arg(outcome.copied).arg(outcome.bytes);
    QVERIFY2(AfterTime(f.window->StatusText()).startsWith(back + QStringLiteral(" — 合計 ")),
             qPrintable(f.window->StatusText()));
}

void StatusTests::aLongTextIsShortenedInItsPath_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("path");  // none when empty
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shown");  // whole, path, or end: where the text gives way

    QString deep;
    for (int i = 0; i < 20; ++i) deep += QStringLiteral("/directory-%1").arg(i);
    deep += QStringLiteral("/name.txt");
    const QString words = QStringLiteral("Copying files: 3 of 10 done, 1,234 of 5,678 bytes; now ");
    QTest::newRow("a path at the end") << words << deep << QString() << "path";
    QTest::newRow("a path in the middle")
        << words << deep << QStringLiteral(" — in all 7 files, 9,999 bytes") << "path";
    QTest::newRow("a short path") << QStringLiteral("Now ") << QStringLiteral("/t/a.txt") << QString() << "whole";
    QTest::newRow("no path") << words.repeated(4) << QString() << QString() << "end";
    QTest::newRow("words too long for any path") << words.repeated(4) << deep << QString() << "end";
}

void StatusTests::aLongTextIsShortenedInItsPath() {
    QFETCH(QString, before);
    QFETCH(QString, path);
    QFETCH(QString, after);
    QFETCH(QString, shown);
    CStatusLine line;
    line.resize(line.fontMetrics().averageCharWidth() * 100, line.sizeHint().height());
    line.show();
    QVERIFY(QTest::qWaitForWindowExposed(&line));
    const StatusText status = StatusWithPath(before + kPathMark + after, path);
    QCOMPARE(status.text, before + path + after);
    line.SetStatus(status);

    QCOMPARE(line.toolTip(), status.text);
    QVERIFY2(Fits(&line), qPrintable(line.text()));
    if (shown == "whole") QCOMPARE(line.text(), status.text);
    if (shown == "path") QVERIFY2(IsShortenedInPath(line.text(), before, path, after), qPrintable(line.text()));
    if (shown == "end") {
        QVERIFY2(line.text().endsWith(kEllipsis), qPrintable(line.text()));
        QVERIFY(status.text.startsWith(line.text().chopped(1)));
    }

    // Wide enough, the whole text shows again.
    line.resize(line.fontMetrics().horizontalAdvance(status.text) + 2 * line.margin() + 10, line.height());
    QTRY_COMPARE(line.text(), status.text);
}

void StatusTests::aLongPathInANarrowWindowKeepsBothEnds() {
    CWindowFixture f;
    QString relative;
    for (int i = 0; i < 10; ++i) relative += QStringLiteral("a-rather-long-directory-name-%1/").arg(i);
    const QString path = f.Write(relative + QStringLiteral("f.txt"), "12345");
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QCOMPARE(f.window->width(), f.window->minimumWidth());

    CPassGate gate(*f.watch, 1);
    QVERIFY(f.Arm());
    QVERIFY(f.TickUntil([&] { return gate.IsHeld(); }));
    const QString before = QStringLiteral("ｺﾋﾟｰ中 1 / 1 ﾌｧｲﾙ, 5 / 5 ﾊﾞｲﾄ: ");
    QTRY_COMPARE(f.window->StatusText(), before + path);
    auto* line = f.Child<QLabel>("statusLine");
    QCOMPARE(line->toolTip(), before + path);
    QVERIFY2(Fits(line), qPrintable(line->text()));
    QVERIFY2(IsShortenedInPath(line->text(), before, path, QString()), qPrintable(line->text()));
    QVERIFY(line->text().endsWith(QStringLiteral("f.txt")));
    QVERIFY(!line->wordWrap());
}

QTEST_MAIN(StatusTests)
#include "StatusTests.moc"
