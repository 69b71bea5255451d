// The window in the language of the locale it is started under: ctest runs
// this suite under C, en_US.UTF-8 and ja_JP.UTF-8. Under Japanese every text
// is the program's own, byte for byte, and Qt's own texts (the picker's, a
// field's menu) are Qt's Japanese; under any other locale all are English.
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include "AboutDialog.h"
#include "AppTexts.h"
#include "Language.h"
#include "PassStatus.h"
#include "QtTestSupport.h"
#include "WatchTexts.h"

namespace {

// Looks at LC_ALL alone: unset reads as empty and so counts as not Japanese, and the underscore is
// part of the match, so "ja_JP.UTF-8" passes while a bare "ja" does not. Every expected text below
// rests on this answer, which is taken from the environment and not from the program's own choice.
bool IsJapaneseLocale() { return qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("ja_")); }

// Both texts are read as UTF-8. Placeholders such as %1 stay in the chosen text, for the caller to
// fill in afterwards.
QString Expected(const char* pszJapanese, const char* pszEnglish) {
    return QString::fromUtf8(IsJapaneseLocale() ? pszJapanese : pszEnglish);
}

// The search goes through all descendants, hidden ones too, in an order the callers do not rely
// on: they ask only whether a text is among them.
QStringList LabelTexts(QWidget* window) {
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

// The language is fixed for the whole process, so one run checks one column of the expected texts.
// The tests share no state: those that need a window make their own fixture.
class LanguageTests : public QObject {
    Q_OBJECT
private slots:
    void theLocaleChoosesTheLanguage();
    void theWindowsTextsAreInTheLanguage();
    void theAboutBoxAndPickerAreInTheLanguage();
    void aFieldsMenuIsInTheLanguage();
    void aRefusalIsInTheLanguage();
    void theStatusLineIsInTheLanguage();
};

// Compares two yes-or-no answers, so it fails both when Japanese is missed and when it is chosen
// wrongly. Expected uses the same yardstick, so a failure here explains failures in the tests
// below.
void LanguageTests::theLocaleChoosesTheLanguage() {
    QCOMPARE(ProgramLanguage() == Language::japanese, IsJapaneseLocale());
}

void LanguageTests::theWindowsTextsAreInTheLanguage() {
    WindowFixture f;
    const QStringList labels = LabelTexts(f.window.get());
    QVERIFY2(labels.contains(Expected(QM_TEXT_TARGET_LABEL, "Target directory:")), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains(Expected(QM_TEXT_RESULT_LABEL, "Result directory:")), qPrintable(labels.join('|')));
    // The button and the title are held to one text whatever the locale, hence no Expected here.
    QCOMPARE(f.Button("exit")->text(), QString::fromUtf8(QM_TEXT_EXIT));
    QCOMPARE(f.window->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    QCOMPARE(f.window->AboutAction()->text(), Expected(QM_TEXT_ABOUT_MENU, "&About Quillmere..."));
}

void LanguageTests::theAboutBoxAndPickerAreInTheLanguage() {
    WindowFixture f;
    AboutDialog about(f.window.get());
    QCOMPARE(about.windowTitle(), Expected(QM_TEXT_ABOUT_CAPTION, "About Quillmere"));

    f.window->show();
    QTest::mouseClick(f.Button("browseTarget"), Qt::LeftButton);
    QFileDialog* picker = nullptr;
    // The lambda sets picker on each try, so once the wait succeeds it points to a dialog that
    // exists and is visible. Until then findChild may give null, which the && keeps from being
    // dereferenced.
    QVERIFY(QTest::qWaitFor([&] { return (picker = f.window->findChild<QFileDialog*>()) && picker->isVisible(); }));
    QCOMPARE(picker->windowTitle(), Expected(QM_TEXT_PICKER_TITLE, "Choose Directory..."));
    // Qt's own texts in the picker come from Qt's translations.
    QDialogButtonBox* buttons = picker->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons()) texts << button->text();
    // The order of the buttons depends on the platform's layout, and the Japanese texts sort
    // differently from the English, so both lists are sorted. Comparing whole lists also catches a
    // button too many.
    texts.sort();
    QStringList expected = {Expected("選択(&C)", "&Choose"), Expected("キャンセル", "Cancel")};
    expected.sort();
    QCOMPARE(texts, expected);
    QStringList labels = LabelTexts(picker);
    QVERIFY2(labels.contains(Expected("ディレクトリ:", "Directory:")), qPrintable(labels.join('|')));
    picker->reject();
}

void LanguageTests::aFieldsMenuIsInTheLanguage() {
    WindowFixture f;
    // The caller owns the menu that createStandardContextMenu returns. Declared after the fixture,
    // it is destroyed before the field it acts on.
    std::unique_ptr<QMenu> menu(f.Edit("targetDirectory")->createStandardContextMenu());
    QStringList texts;
    // An action's text may carry its shortcut after a tab: "&Copy\tCtrl+C" is cut to "&Copy". A
    // text without a tab stays whole.
    for (QAction* action : menu->actions()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(texts.contains(Expected("コピー(&C)", "&Copy")), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(Expected("すべてを選択", "Select All")), qPrintable(texts.join('|')));
}

void LanguageTests::aRefusalIsInTheLanguage() {
    WindowFixture f;
    QVERIFY(f.Arm());
    QDir().mkpath(f.target + QStringLiteral("/inner"));
    QVERIFY(f.ChooseResult(f.target + QStringLiteral("/inner")));
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    // The rule's words, and the two directories.
    const QString inner = f.target + QStringLiteral("/inner");
    // Both paths go into one arg call: %1 becomes the inner directory, %2 the target. Chained
    // calls would search the first path again for placeholders.
    QCOMPARE(box->text(), Expected(QM_TEXT_RESULT_REFUSAL "\n\nResultDirectory の %1 は TargetDirectory の %2 "
                                                          "のﾂﾘｰの中にあります。",
                                   "A directory inside the watched tree cannot be chosen\n\n"
                                   "The result directory '%1' lies in the tree of the target directory '%2'.")
                              .arg(inner, f.target));
    box->accept();
}

// One outcome is changed step by step, so each expected line depends on the assignments before it;
// moving a block changes what the later ones must say.
void LanguageTests::theStatusLineIsInTheLanguage() {
    PassOutcome outcome;
    outcome.listed = 3;
    outcome.copied = 2;
    outcome.upToDate = 1;
    outcome.bytes = 12;
    RunTotals totals;
    // Ones on purpose: they check the English singular, "1 file, 1 byte", beside the pass's plural
    // "2 files, 12 bytes".
    totals.copied = 1;
    totals.bytes = 1;
    totals.notCollected = 1;
    QCOMPARE(Beside(PassEndText(outcome, QTime(9, 5, 7)), TotalsText(totals)).text,
             Expected("09:05:07 2 ﾌｧｲﾙ, 12 ﾊﾞｲﾄ をｺﾋﾟｰしました — 合計 1 ﾌｧｲﾙ, 1 ﾊﾞｲﾄ (1 ﾌｧｲﾙ は集めていません)",
                      "09:05:07 Copied 2 files, 12 bytes — in all 1 file, 1 byte; 1 file not collected"));
    PassSoFar soFar;
    soFar.listed = 3;
    soFar.listedBytes = 30;
    soFar.copied = 1;
    soFar.bytes = 10;
    soFar.currentFile = QStringLiteral("/t/b.txt");
    QCOMPARE(ProgressText(soFar).text, Expected("ｺﾋﾟｰ中 1 / 3 ﾌｧｲﾙ, 10 / 30 ﾊﾞｲﾄ: /t/b.txt",
                                                "Copying files: 1 of 3 done, 10 of 30 bytes; now /t/b.txt"));
    QCOMPARE(ScanningText().text, Expected("ｺﾋﾟｰするﾌｧｲﾙを探しています...", "Looking for files to copy..."));
    // Files left out: counted in the pass's line, those that cannot be read
    // named in the notice with the reason (the C library's words, or the
    // command line's Japanese for those that refuse a read).
    const std::vector<PassError> unread = {{PassError::file, EACCES, "/t/a", false},
                                           {PassError::file, EIO, "/t/b", false}};
    outcome.unreadable = unread;
    QCOMPARE(PassEndText(outcome, QTime(9, 5, 7)).text,
             Expected("09:05:07 2 ﾌｧｲﾙ, 12 ﾊﾞｲﾄ をｺﾋﾟｰしました (読み取れないため 2 ﾌｧｲﾙ は集めていません)",
                      "09:05:07 Copied 2 files, 12 bytes; 2 files not collected: cannot be read"));
    // Now two reasons apply, so the line gives the sum and then each share: 1 not kept + 2
    // unreadable = 3 files.
    outcome.notKept = 1;
    QCOMPARE(PassEndText(outcome, QTime(9, 5, 7)).text,
             Expected("09:05:07 2 ﾌｧｲﾙ, 12 ﾊﾞｲﾄ をｺﾋﾟｰしました (同じ名前の新しいﾌｧｲﾙがあるため 1、"
                      "読み取れないため 2、合わせて 3 ﾌｧｲﾙ は集めていません)",
                      "09:05:07 Copied 2 files, 12 bytes; 3 files not collected: 1 for a newer file of the same "
                      "name, 2 cannot be read"));
    // With nothing copied the line drops the copied part, although bytes is still 12, and with a
    // single reason left it gives no breakdown.
    outcome.unreadable.clear();
    outcome.copied = 0;
    QCOMPARE(PassEndText(outcome, QTime(9, 5, 7)).text,
             Expected("09:05:07 同じ名前の新しいﾌｧｲﾙがあるため 1 ﾌｧｲﾙ は集めていません",
                      "09:05:07 1 file not collected: a newer file has the same name"));
    // EACCES has Japanese words of its own, while EIO shows as a system error with its number, 5
    // on Linux.
    QCOMPARE(UnreadableText(unread),
             Expected("読み取れないため集めていません: /t/a (ｱｸｾｽが拒否されました)、/t/b (ｼｽﾃﾑ ｴﾗｰ 5)",
                      "Not collected, for they cannot be read: '/t/a' (Permission denied), '/t/b' "
                      "(Input/output error)."));
    // A single file turns the English "they" into "it"; the Japanese wording stays the same.
    QCOMPARE(UnreadableText({unread[0]}),
             Expected("読み取れないため集めていません: /t/a (ｱｸｾｽが拒否されました)",
                      "Not collected, for it cannot be read: '/t/a' (Permission denied)."));
    const PassError full{PassError::file, ENOSPC, "/r/a.txt", false};
    QCOMPARE(FromText(PassErrorText(full)),
             Expected("/r/a.txt へのｱｸｾｽ中にﾃﾞｨｽｸの空き容量が不足しました。",
                      "The disk ran out of space while accessing '/r/a.txt' (No space left on device)."));
}

QTEST_MAIN(LanguageTests)
#include "LanguageTests.moc"
