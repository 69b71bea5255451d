// The window's layout holds its shape: every control keeps its size hint and
// its place while a notice comes and goes; the notice takes a place of its
// own below the status line, the window grows by its height and shrinks back
// when it goes. ctest runs the suite under C and ja_JP.UTF-8, whose texts
// differ in width; each case runs at the default font and at a large one.
#include <QLabel>
#include <QLayout>
#include <QtTest>
#include <cerrno>

#include "AppTexts.h"
#include "PassStatus.h"
#include "QtTestSupport.h"
#include "TestMounts.h"
#include "WatchTexts.h"

namespace {

// Where each control is, in the window's coordinates.
struct Placement {
    QString name;
    QRect rect;
};

QRect RectIn(QWidget* window, QWidget* widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); }

// Where a label's text begins, in the window's coordinates.
int TextLeft(QWidget* window, QLabel* label) { return label->mapTo(window, label->contentsRect().topLeft()).x(); }

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The window's controls from top to bottom, as the user meets them.
QList<QPair<QString, QWidget*>> Controls(const WindowFixture& f) {
    QLabel* targetLabel = nullptr;
    QLabel* resultLabel = nullptr;
    for (QLabel* label : f.window->findChildren<QLabel*>()) {
        if (label->buddy() == f.Edit("targetDirectory")) targetLabel = label;
        if (label->buddy() == f.Edit("resultDirectory")) resultLabel = label;
    }
    return {{"target label", targetLabel},
            {"target field", f.Edit("targetDirectory")},
            {"target .....", f.Button("browseTarget")},
            {"result label", resultLabel},
            {"result field", f.Edit("resultDirectory")},
            {"result .....", f.Button("browseResult")},
            {"Exit", f.Button("exit")},
            {"status line", f.Child<QLabel>("statusLine")}};
}

QList<Placement> Placements(const WindowFixture& f) {
    QList<Placement> placements;
    for (const auto& [name, widget] : Controls(f)) placements.append({name, RectIn(f.window.get(), widget)});
    return placements;
}

QLabel* NoticeLabel(const WindowFixture& f) { return f.Child<QLabel>("noticeLine"); }

// The room the notice line takes: none while it is hidden.
int NoticeRoom(const WindowFixture& f) { return NoticeLabel(f)->isVisible() ? NoticeLabel(f)->height() : 0; }

// The height the notice line's text needs at its width.
int NoticeWanted(const WindowFixture& f) {
    QLabel* notice = NoticeLabel(f);
    return notice->text().isEmpty() ? 0 : notice->heightForWidth(notice->width());
}

// Lets the window lay itself out until nothing waits to be laid out and the
// notice has the height its text needs; whether it got there is checked by
// CheckLayout, which names what is wrong.
void Settle(const WindowFixture& f) {
    (void)QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents();
            return NoticeRoom(f) == NoticeWanted(f) && f.window->height() == f.window->minimumHeight();
        },
        2000);
}

// What must hold of the controls, notice or none. Each check names the
// control and the geometry it found.
void CheckControls(const WindowFixture& f) {
    QWidget* window = f.window.get();
    const QRect inside(QPoint(0, 0), window->size());
    const auto controls = Controls(f);
    for (const auto& [name, widget] : controls) {
        QVERIFY2(widget, qPrintable(name + " is missing"));
        QVERIFY2(widget->isVisible(), qPrintable(name + " is hidden"));
        const QRect r = RectIn(window, widget);
        QVERIFY2(inside.contains(r),
                 qPrintable(name + " at " + Describe(r) + " leaves the window " + Describe(inside)));
        // The rows keep their size hints: a field or a button exactly its
        // hint's height, a label at least its own.
        const int hint = widget->sizeHint().height();
        const bool exact = qobject_cast<QLineEdit*>(widget) || qobject_cast<QPushButton*>(widget);
        QVERIFY2(exact ? r.height() == hint : r.height() >= hint,
                 qPrintable(QStringLiteral("%1 is %2 high, its hint %3").arg(name).arg(r.height()).arg(hint)));
        if (qobject_cast<QPushButton*>(widget))
            QVERIFY2(r.width() >= widget->minimumSizeHint().width() || r.width() == widget->minimumWidth(),
                     qPrintable(name + " is cut: " + Describe(r)));
    }
    // No two controls overlap.
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect a = RectIn(window, controls[i].second), b = RectIn(window, controls[j].second);
            QVERIFY2(!a.intersects(b), qPrintable(controls[i].first + " " + Describe(a) + " overlaps " +
                                                  controls[j].first + " " + Describe(b)));
        }
    }
    // Each field's "....." on its right, on its row; Exit below both rows,
    // at the right; the status line below everything, the window's width,
    // its text beginning where the labels' does.
    auto rect = [&](const char* name) {
        for (const auto& [n, w] : controls)
            if (n == name) return RectIn(window, w);
        return QRect();
    };
    for (const char* row : {"target", "result"}) {
        const QRect field = rect(qPrintable(QStringLiteral("%1 field").arg(row)));
        const QRect button = rect(qPrintable(QStringLiteral("%1 .....").arg(row)));
        const QRect label = rect(qPrintable(QStringLiteral("%1 label").arg(row)));
        QVERIFY2(label.bottom() < field.top(), row);
        QVERIFY2(button.left() > field.right(), row);
        QVERIFY2(field.intersects(QRect(field.left(), button.top(), 1, button.height())), row);
    }
    QVERIFY(rect("target field").bottom() < rect("result label").top());
    QVERIFY(rect("result .....").bottom() < rect("Exit").top());
    QVERIFY(rect("Exit").right() >= rect("result field").right());
    QVERIFY(rect("Exit").bottom() < rect("status line").top());
    QCOMPARE(rect("status line").width(), window->width());
    QLabel* status = f.Child<QLabel>("statusLine");
    for (const auto& [name, widget] : controls) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || label == status) continue;
        QCOMPARE(TextLeft(window, status), TextLeft(window, label));
    }
    // The notice shows every line of its text, and the window is as tall
    // as its content.
    QCOMPARE(NoticeRoom(f), NoticeWanted(f));
    QCOMPARE(window->height(), window->minimumHeight());
}

void CompareWith(const QList<Placement>& before, const QList<Placement>& now, const char* when) {
    QCOMPARE(now.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(now[i].rect == before[i].rect, qPrintable(QStringLiteral("%1 moved %2: %3, before %4")
                                                               .arg(before[i].name, QString::fromLatin1(when),
                                                                    Describe(now[i].rect), Describe(before[i].rect))));
}

QString LongestNotice() { return FromText(LimitText(WatchLimit::watches, ENOSPC, 300)); }

}  // namespace

class LayoutTests : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void theControlsKeepTheirHintsAndPlaces_data();
    void theControlsKeepTheirHintsAndPlaces();
    void aFuseTreesNoticeGrowsTheWindowAndGoesAgain_data();
    void aFuseTreesNoticeGrowsTheWindowAndGoesAgain();
    void aWiderWindowWrapsTheNoticeIntoFewerLines_data();
    void aWiderWindowWrapsTheNoticeIntoFewerLines();
    void everyStatusIsShownWholeAtTheDefaultSize_data();
    void everyStatusIsShownWholeAtTheDefaultSize();
    void aNarrowerWindowWrapsTheStatusIntoMoreLines_data();
    void aNarrowerWindowWrapsTheStatusIntoMoreLines();

private:
    void AddFonts();
    void UseFont();
    QFont m_defaultFont;
};

void LayoutTests::init() { m_defaultFont = QApplication::font(); }

void LayoutTests::cleanup() { QApplication::setFont(m_defaultFont); }

void LayoutTests::AddFonts() {
    QTest::addColumn<qreal>("scale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("large font") << 2.0;
}

// Set before the window is made, as a desktop's font setting is.
void LayoutTests::UseFont() {
    QFETCH(qreal, scale);
    QFont font = m_defaultFont;
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);
}

void LayoutTests::theControlsKeepTheirHintsAndPlaces_data() { AddFonts(); }

void LayoutTests::theControlsKeepTheirHintsAndPlaces() {
    UseFont();
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    Settle(f);
    CheckControls(f);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(NoticeRoom(f), 0);
    const QList<Placement> before = Placements(f);
    const QSize size = f.window->size();
    const QPoint pos = f.window->pos();

    // Notices of one line and of several, one after the other and then
    // none: the controls stay, the window is as tall as its content.
    // A path longer than any line goes on in the next after a slash.
    std::string deep = "/t";
    for (int i = 0; i < 30; ++i) deep += "/directory" + std::to_string(i);
    const QString unread = UnreadableText({{PassError::file, EACCES, deep, false}});
    const QStringList notices = {QStringLiteral("polled"), LongestNotice(), LongestNotice() + LongestNotice(), unread,
                                 QString()};
    for (const QString& text : notices) {
        emit f.window->Controller().NoticeChanged(text);
        Settle(f);
        QCOMPARE(f.window->NoticeText(), text);
        CheckControls(f);
        if (QTest::currentTestFailed()) return;
        CompareWith(before, Placements(f), text.isEmpty() ? "once the notice went" : "with a notice");
        QCOMPARE(f.window->pos(), pos);
        QCOMPARE(f.window->width(), size.width());
        QLabel* notice = NoticeLabel(f);
        QCOMPARE(f.window->height(), size.height() + NoticeRoom(f));
        if (text.isEmpty()) continue;
        // Below the status line, across the window, every line of it shown.
        const QRect r = RectIn(f.window.get(), notice);
        QVERIFY(r.top() > RectIn(f.window.get(), f.Child<QLabel>("statusLine")).bottom());
        QCOMPARE(r.bottom(), f.window->height() - 1);
        QCOMPARE(r.width(), f.window->width());
        QVERIFY2(r.height() >= notice->heightForWidth(r.width()), qPrintable(Describe(r)));
        const QString why = WhyLinesOverflow(notice);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QCOMPARE(f.window->size(), size);
}

void LayoutTests::aFuseTreesNoticeGrowsTheWindowAndGoesAgain_data() { AddFonts(); }

// The real notice, as the controller says it for a tree on a FUSE mount,
// and its end when a local tree is chosen.
void LayoutTests::aFuseTreesNoticeGrowsTheWindowAndGoesAgain() {
    UseFont();
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    Settle(f);
    const QList<Placement> before = Placements(f);
    const QSize size = f.window->size();

    const QString source = f.dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    fixture::FuseMirror mirror(source.toStdString(), f.target.toStdString());
    QVERIFY(f.Arm());
    QVERIFY(!f.window->NoticeText().isEmpty());
    Settle(f);
    CheckControls(f);
    if (QTest::currentTestFailed()) return;
    // The fields show the paths now; they are where they were.
    CompareWith(before, Placements(f), "with the FUSE tree's notice");
    QVERIFY(NoticeRoom(f) > 0);
    QCOMPARE(f.window->height(), size.height() + NoticeRoom(f));

    const QString local = f.dir.filePath(QStringLiteral("local"));
    QDir().mkpath(local);
    QVERIFY(f.ChooseTarget(local));
    QVERIFY(f.window->NoticeText().isEmpty());
    Settle(f);
    CheckControls(f);
    CompareWith(before, Placements(f), "once the notice went");
    QCOMPARE(f.window->size(), size);
}

void LayoutTests::aWiderWindowWrapsTheNoticeIntoFewerLines_data() { AddFonts(); }

void LayoutTests::aWiderWindowWrapsTheNoticeIntoFewerLines() {
    UseFont();
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    emit f.window->Controller().NoticeChanged(LongestNotice());
    Settle(f);
    CheckControls(f);
    if (QTest::currentTestFailed()) return;
    const int narrowRoom = NoticeRoom(f);
    const QSize narrow = f.window->size();

    f.window->resize(narrow.width() * 3, narrow.height());
    QTRY_COMPARE(f.window->width(), narrow.width() * 3);
    Settle(f);
    CheckControls(f);
    QVERIFY2(NoticeRoom(f) < narrowRoom,
             qPrintable(QStringLiteral("%1, narrow %2").arg(NoticeRoom(f)).arg(narrowRoom)));
    QCOMPARE(f.window->height(), narrow.height() - narrowRoom + NoticeRoom(f));
}

void LayoutTests::everyStatusIsShownWholeAtTheDefaultSize_data() { AddFonts(); }

// The statuses the window shows, with a large run's figures, at the size it
// opens with: each whole, the common ones on two lines at the most, and the
// controls where they were.
void LayoutTests::everyStatusIsShownWholeAtTheDefaultSize() {
    UseFont();
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    Settle(f);
    // The controls above the status line, which grows downwards where a
    // status needs more lines than it has.
    const auto above = [&] { return Placements(f).mid(0, Placements(f).size() - 1); };
    const QList<Placement> before = above();
    const QRect lineBefore = Placements(f).last().rect;

    PassOutcome pass;
    pass.copied = 1234;
    pass.bytes = 56789012;
    RunTotals totals;
    totals.copied = 12345;
    totals.bytes = 567890123;
    RunTotals leftOut = totals;
    leftOut.notCollected = 1234;
    PassSoFar soFar;
    soFar.listed = 2003;
    soFar.copied = 500;
    soFar.listedBytes = 1234567890;
    soFar.bytes = 469764940;
    soFar.currentFile = f.target + QStringLiteral("/build/obj/main.o");
    PassOutcome failed = pass;
    failed.ending = PassOutcome::failed;
    failed.errors = {{PassError::file, EACCES, "/t/a", true}, {PassError::file, EIO, "/t/b", true}};
    PassOutcome waiting = pass;
    waiting.waitingForRoom = 12;
    PassOutcome unread = pass;
    unread.unreadable = {{PassError::file, EACCES, "/t/a", false}, {PassError::file, EACCES, "/t/b", false}};
    PassOutcome notKept = pass;
    notKept.notKept = 123;
    PassOutcome both = unread;
    both.notKept = 123;
    PassOutcome refused;
    refused.ending = PassOutcome::resultRefused;
    refused.refusal = PassOutcome::throughLink;
    const QTime ended(23, 59, 58);
    const int64_t now = FileTimeNow();
    struct Case {
        const char* what;
        StatusText status;
        bool common;  // on two lines at the most
    };
    const QList<Case> cases = {
        {"preparing", ArmingText(), true},
        {"watching", Beside(ArmedText(now), TotalsText(totals)), true},
        {"copied", Beside(PassEndText(pass, ended), TotalsText(totals)), true},
        {"copying", ProgressText(soFar), true},
        {"copying, a target waiting", Beside(ProgressText(soFar), TargetWaitsText()), false},
        {"files not kept", Beside(PassEndText(notKept, ended), TotalsText(leftOut)), false},
        {"files not kept or read", Beside(PassEndText(both, ended), TotalsText(leftOut)), false},
        {"files failed", Beside(PassEndText(failed, ended), TotalsText(leftOut)), false},
        {"files not read", Beside(PassEndText(unread, ended), TotalsText(leftOut)), false},
        {"waiting for room", Beside(PassEndText(waiting, ended), TotalsText(totals)), false},
        {"refused", Beside(PassEndText(refused, ended), TotalsText(totals)), false},
        {"stopping", StoppingText(), true},
    };
    auto* line = f.Child<QLabel>("statusLine");
    for (const Case& c : cases) {
        emit f.window->Controller().StatusChanged(c.status);
        Settle(f);
        int lines = 0;
        const QString why = WhyNotShownWhole(line, c.status, &lines);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.what), why)));
        // The window is as wide as the status asks, and then a common one
        // takes two lines at the most; or it is held back by the screen, as
        // wide as a window opens there, and the lines wrap.
        const int screen = f.window->screen()->availableGeometry().width();
        if (f.window->width() < line->sizeHint().width())
            QVERIFY2(f.window->width() >= screen / 2, qPrintable(QStringLiteral("the window is %1 wide, its status "
                                                                                "asks for %2, the screen %3")
                                                                     .arg(f.window->width())
                                                                     .arg(line->sizeHint().width())
                                                                     .arg(screen)));
        else if (c.common)
            QVERIFY2(lines <= 2, qPrintable(QStringLiteral("%1 takes %2 lines").arg(c.what).arg(lines)));
        CheckControls(f);
        if (QTest::currentTestFailed()) return;
        CompareWith(before, above(), c.what);
        const QRect lineNow = Placements(f).last().rect;
        QCOMPARE(lineNow.topLeft(), lineBefore.topLeft());
        QCOMPARE(lineNow.width(), lineBefore.width());
    }
}

void LayoutTests::aNarrowerWindowWrapsTheStatusIntoMoreLines_data() { AddFonts(); }

// The status follows the window's width: made as narrow as it goes, the
// window grows in height for the lines the status needs there; made wide,
// it takes fewer and the window shrinks back; whole either way.
void LayoutTests::aNarrowerWindowWrapsTheStatusIntoMoreLines() {
    UseFont();
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    RunTotals totals;
    totals.copied = 12345;
    totals.bytes = 567890123;
    totals.notCollected = 1234;
    const StatusText status = Beside(ArmedText(FileTimeNow()), TotalsText(totals));
    emit f.window->Controller().StatusChanged(status);
    auto* line = f.Child<QLabel>("statusLine");

    int narrowLines = 0;
    f.window->resize(f.window->minimumWidth(), f.window->height());
    QTRY_COMPARE(f.window->width(), f.window->minimumWidth());
    Settle(f);
    CheckControls(f);
    if (QTest::currentTestFailed()) return;
    QString why = WhyNotShownWhole(line, status, &narrowLines);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const int narrowHeight = f.window->height();

    int wideLines = 0;
    f.window->resize(f.window->minimumWidth() * 3, f.window->height());
    QTRY_COMPARE(f.window->width(), f.window->minimumWidth() * 3);
    Settle(f);
    CheckControls(f);
    if (QTest::currentTestFailed()) return;
    why = WhyNotShownWhole(line, status, &wideLines);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(wideLines < narrowLines,
             qPrintable(QStringLiteral("%1 lines wide, %2 narrow").arg(wideLines).arg(narrowLines)));
    QVERIFY(f.window->height() < narrowHeight);
}

QTEST_MAIN(LayoutTests)
#include "LayoutTests.moc"
