// The files and directories of the tree that a pass could not read: the
// notice line names each once, however many passes meet it again, with the
// reason, and keeps it named while the tree is watched; the status counts
// them among the pass's files not collected. The passes are stood in for,
// each with an outcome of the test's. The suite runs under ja_JP.UTF-8: the
// texts are the program's Japanese ones.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <cerrno>

#include "QtTestSupport.h"

namespace {

struct Entry {
    const char* path;
    int error;
    bool repeated;
};

PassOutcome Unread(const std::vector<Entry>& entries, int copied = 0, uint64_t bytes = 0) {
    PassOutcome outcome;
    outcome.copied = copied;
    outcome.bytes = bytes;
    for (const Entry& entry : entries)
        outcome.unreadable.push_back({PassError::file, entry.error, entry.path, entry.repeated});
    return outcome;
}

// What the status says after its time, up to the totals beside it.
QString PassPart(const QString& status) { return status.mid(9).section(QStringLiteral(" — "), 0, 0); }

// A window whose passes from the next on return outcomes, one each, then
// run for real.
struct NoticeFixture : WindowFixture {
    void StandIn(const std::vector<PassOutcome>& outcomes) {
        const int first = watch->m_passes.load() + 1;
        watch->m_standIn = [outcomes, first](int pass) -> std::optional<PassOutcome> {
            const size_t index = static_cast<size_t>(pass - first);
            if (pass >= first && index < outcomes.size()) return outcomes[index];
            return std::nullopt;
        };
    }
    bool Pass() {
        const int passes = watch->m_passes.load();
        watch->RequestPass();
        return TickUntil([&] { return watch->m_passes.load() > passes; }) && WaitForPassEnd();
    }
};

}  // namespace

class NoticeTests : public QObject {
    Q_OBJECT
private slots:
    void eachIsNamedOnceAndCountedAmongTheFilesNotCollected();
    void manyAreNamedByTheFirstFew();
};

void NoticeTests::eachIsNamedOnceAndCountedAmongTheFilesNotCollected() {
    NoticeFixture f;
    QVERIFY(f.Arm());
    QVERIFY(f.Pass());
    QCOMPARE(f.window->NoticeText(), QString());
    QSignalSpy notices(&f.window->Controller(), &WatchController::NoticeChanged);
    f.StandIn({
        Unread({{"/t/a", EACCES, false}, {"/t/d", EACCES, false}}, 1, 5),
        Unread({{"/t/a", EACCES, true}, {"/t/d", EACCES, true}}),
        Unread({{"/t/b", EPERM, false}, {"/t/a", EACCES, true}}),
        Unread({{"/t/d", EPERM, false}}),
    });

    // A pass that copied says what it could not read beside it.
    QVERIFY(f.Pass());
    const QString first = QStringLiteral(
        "読み取れないため集めていません: /t/a (ｱｸｾｽが拒否されました)、"
        "/t/d (ｱｸｾｽが拒否されました)");
    QCOMPARE(f.window->NoticeText(), first);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(PassPart(f.window->StatusText()),
             QStringLiteral("1 ﾌｧｲﾙ, 5 ﾊﾞｲﾄ をｺﾋﾟｰしました (読み取れないため 2 ﾌｧｲﾙ は集めていません)"));
    const QString afterFirst = f.window->StatusText();

    // Met again, unchanged: nothing new to say, on either line.
    QVERIFY(f.Pass());
    QCOMPARE(f.window->NoticeText(), first);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(f.window->StatusText(), afterFirst);

    // A new one is named after the others, which stay named; a pass that did
    // nothing else says how many it could not read that it had not said.
    QVERIFY(f.Pass());
    QCOMPARE(f.window->NoticeText(), first + QStringLiteral("、/t/b (操作は許可されていません)"));
    QCOMPARE(notices.count(), 2);
    QCOMPARE(PassPart(f.window->StatusText()), QStringLiteral("読み取れないため 1 ﾌｧｲﾙ は集めていません"));

    // One changed keeps its place, with its new reason.
    QVERIFY(f.Pass());
    QCOMPARE(f.window->NoticeText(),
             QStringLiteral("読み取れないため集めていません: /t/a (ｱｸｾｽが拒否されました)、"
                            "/t/d (操作は許可されていません)、/t/b (操作は許可されていません)"));
    QCOMPARE(PassPart(f.window->StatusText()), QStringLiteral("読み取れないため 1 ﾌｧｲﾙ は集めていません"));
    // Each counted in the run's files not collected as it was said.
    QVERIFY2(f.window->StatusText().endsWith(QStringLiteral("(4 ﾌｧｲﾙ は集めていません)")),
             qPrintable(f.window->StatusText()));

    // A pass that meets none leaves them named; another tree has none.
    QVERIFY(f.Pass());
    QVERIFY(f.window->NoticeText().contains(QStringLiteral("/t/b")));
    QVERIFY(f.ChooseTarget(f.Directory(QStringLiteral("other"))));
    QCOMPARE(f.window->NoticeText(), QString());
}

void NoticeTests::manyAreNamedByTheFirstFew() {
    NoticeFixture f;
    QVERIFY(f.Arm());
    QVERIFY(f.Pass());
    std::vector<std::string> paths;
    for (int i = 1; i <= 7; ++i) paths.push_back("/t/f" + std::to_string(i));
    std::vector<Entry> entries;
    for (const std::string& path : paths) entries.push_back({path.c_str(), EACCES, false});
    f.StandIn({Unread(entries)});
    QVERIFY(f.Pass());
    QString named;
    for (int i = 1; i <= 5; ++i)
        named += (i > 1 ? QStringLiteral("、") : QString()) + QStringLiteral("/t/f%1 (ｱｸｾｽが拒否されました)").arg(i);
    QCOMPARE(f.window->NoticeText(), QStringLiteral("読み取れないため集めていません: %1 ほか 2 件").arg(named));
    QCOMPARE(PassPart(f.window->StatusText()), QStringLiteral("読み取れないため 7 ﾌｧｲﾙ は集めていません"));
    // The notice line shows all of it.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* line = f.Child<QLabel>("noticeLine");
    QTRY_VERIFY(line->height() >= line->heightForWidth(line->width()));
}

QTEST_MAIN(NoticeTests)
#include "NoticeTests.moc"
