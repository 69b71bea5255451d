// quillmere's command line: how its arguments are read, and TARGET and
// RESULT chosen from it as the pickers choose, with the same refusals in the
// same message box and the refusals of its own for what a picker cannot
// return. The program as a process (--help, --version, exit statuses) is the
// end-to-end test's.
#include <unistd.h>

#include <QtTest>

#include "AppTexts.h"
#include "PassStatus.h"
#include "Privileges.h"
#include "QtTestSupport.h"
#include "StartDirectory.h"
#include "WatchTexts.h"
#include "WindowCommandLine.h"

// Lets addColumn and QFETCH carry the argument lists. The macro has to stand outside any namespace
// and ahead of those uses.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Looks at LC_ALL alone: "ja_JP.UTF-8" gives the Japanese texts, while an unset variable or a bare
// "ja" gives the English ones.
bool IsJapaneseLocale() { return qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("ja_")); }

// Both texts must hold the same %1 and %2 places, since the callers fill them in after the
// language is picked.
QString Refusal(const char* pszJapanese, const char* pszEnglish) {
    return QString::fromUtf8(IsJapaneseLocale() ? pszJapanese : pszEnglish);
}

// Every message box the window owns, in the order they opened.
QList<QMessageBox*> Boxes(const WindowFixture& f) {
    QList<QMessageBox*> boxes = f.window->findChildren<QMessageBox*>();
    // A box that was closed but not yet destroyed is still a child of the window, so the hidden
    // ones are dropped and only those on the screen are counted.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](QMessageBox* b) { return !b->isVisible(); }),
                boxes.end());
    return boxes;
}

}  // namespace

// The cases work at three levels: the argument table calls the reader without a window, the
// choices go through a whole window and its watch, and the unreadable target is put to
// CheckStartTarget directly, because that check has to run as another user.
class CommandLineTests : public QObject {
    Q_OBJECT
private slots:
    void readsTheArguments_data();
    void readsTheArguments();
    void bothDirectoriesAreChosenAndWatched();
    void aRelativeTargetIsMadeAbsolute();
    void aTargetAloneIsChosenAlone();
    void aResultInsideTheTargetIsRefusedAsThePickerRefusesIt();
    void whatAPickerCannotReturnIsRefused_data();
    void whatAPickerCannotReturnIsRefused();
    void anUnreadableTargetIsRefused();
};

// A row with an error still states its counts, because reading goes on past a wrong argument. The
// forQt column counts the arguments ahead of "--", or all of them where there is no "--".
void CommandLineTests::readsTheArguments_data() {
    QTest::addColumn<std::vector<std::string>>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("directories");
    QTest::addColumn<int>("forQt");  // the arguments Qt is given
    using A = std::vector<std::string>;
    QTest::newRow("nothing") << A{} << false << false << "" << 0 << 0;
    QTest::newRow("target") << A{"/t"} << false << false << "" << 1 << 1;
    QTest::newRow("target and result") << A{"/t", "/r"} << false << false << "" << 2 << 2;
    QTest::newRow("--help") << A{"--help"} << true << false << "" << 0 << 1;
    QTest::newRow("-h") << A{"-h"} << true << false << "" << 0 << 1;
    QTest::newRow("--version") << A{"--version"} << false << true << "" << 0 << 1;
    QTest::newRow("-V") << A{"-V"} << false << true << "" << 0 << 1;
    // Answered whatever else is wrong.
    QTest::newRow("--help after a wrong option")
        << A{"--bogus", "--help"} << true << false << "unknown option '--bogus'" << 0 << 2;
    // The third name is the error and is not kept, so directories stays 2, yet --help behind it is
    // still seen and all four arguments count for Qt.
    QTest::newRow("--help after too many")
        << A{"a", "b", "c", "--help"} << true << false << "unexpected argument 'c'" << 2 << 4;
    // The error names the option only up to its "=", and the target after it is still taken.
    QTest::newRow("unknown long option") << A{"--bogus=1", "/t"} << false << false << "unknown option '--bogus'" << 1
                                         << 2;
    QTest::newRow("unknown short option") << A{"-x"} << false << false << "unknown option '-x'" << 0 << 1;
    QTest::newRow("three directories") << A{"a", "b", "c"} << false << false << "unexpected argument 'c'" << 2 << 3;
    // The empty name is an error but still counts as a directory.
    QTest::newRow("an empty name") << A{""} << false << false << "a directory name cannot be empty" << 1 << 1;
    // After "--" a name may begin with a dash, Qt's options' names among
    // them; "-" alone is a name.
    QTest::newRow("-- before names") << A{"--", "--help", "-r"} << false << false << "" << 2 << 0;
    // Only "/t" lies ahead of "--", so Qt is given one argument and never meets a "-style" that
    // would want a value.
    QTest::newRow("-- before a Qt option's name") << A{"/t", "--", "-style"} << false << false << "" << 2 << 1;
    QTest::newRow("-") << A{"-"} << false << false << "" << 1 << 1;
    // Qt's own options, with their values, are Qt's: no directory among
    // them, and no error.
    QTest::newRow("Qt's options with values")
        << A{"-platform", "xcb", "-display", ":1", "-style", "/t", "/t", "/r"} << false << false << "" << 2 << 8;
    // Of the six arguments only "/t" is a directory: "a b" is the value of --qwindowtitle, while
    // -reverse takes none and so does not swallow "/t".
    QTest::newRow("Qt's options with two dashes and joined values")
        << A{"--style=fusion", "-stylesheet=/s.qss", "--qwindowtitle", "a b", "-reverse", "/t"} << false << false << ""
        << 1 << 6;
    QTest::newRow("Qt's option before --help") << A{"-platform", "xcb", "--help"} << true << false << "" << 0 << 3;
    QTest::newRow("Qt's option without its value")
        << A{"/t", "-platform"} << false << false << "option '-platform' requires an argument" << 1 << 2;
    // The "--" is not taken as the style's value and still ends the options: "/t" is a directory,
    // and Qt's count stops at 1.
    QTest::newRow("Qt's option with -- for its value")
        << A{"-style", "--", "/t"} << false << false << "option '-style' requires an argument" << 1 << 1;
    // With one dash the error quotes the whole argument, unlike the two-dash rows, where it stops
    // at the "=".
    QTest::newRow("a Qt flag given a value")
        << A{"-reverse=yes"} << false << false << "unknown option '-reverse=yes'" << 0 << 1;
    QTest::newRow("a value joined where Qt takes none")
        << A{"--session=s"} << false << false << "unknown option '--session'" << 0 << 1;
}

void CommandLineTests::readsTheArguments() {
    QFETCH(std::vector<std::string>, args);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(QString, error);
    QFETCH(int, directories);
    QFETCH(int, forQt);
    // The list starts at the first argument, without the program's name: the "nothing" row passes
    // an empty one.
    const WindowCommandLine line = ReadWindowCommandLine(args);
    QCOMPARE(line.help, help);
    QCOMPARE(line.version, version);
    QCOMPARE(QString::fromStdString(line.error), error);
    // QCOMPARE wants both sides of one type, and the table's counts are int.
    QCOMPARE(static_cast<int>(line.directories.size()), directories);
    QCOMPARE(static_cast<int>(line.qtArguments), forQt);
}

void CommandLineTests::bothDirectoriesAreChosenAndWatched() {
    WindowFixture f;
    f.window->show();
    f.window->ChooseFromCommandLine({f.target.toStdString(), f.result.toStdString()});
    // The watch is armed off the window's thread, so the tree and the running state can be relied
    // on only after this.
    QVERIFY(f.WaitForArm());
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);
    QCOMPARE(f.Edit("resultDirectory")->text(), f.result);
    QVERIFY(f.watch->Tree() != nullptr);
    QVERIFY(f.watch->IsRunning());
    QVERIFY(Boxes(f).isEmpty());
    f.Write(QStringLiteral("a/b/named.txt"), "from the command line");
    QVERIFY(f.TickUntil([&] { return f.Collected(QStringLiteral("named.txt")) == "from the command line"; }));
}

void CommandLineTests::aRelativeTargetIsMadeAbsolute() {
    WindowFixture f;
    const QString before = QDir::currentPath();
    // Relative names are resolved against the current directory, which is the whole process's and
    // so has to be put back for the other cases.
    QVERIFY(QDir::setCurrent(f.dir.path()));
    f.window->ChooseFromCommandLine({"./target/../target", "result"});
    // Put back before the arm is waited for: a name resolved any later than the call would miss
    // the fixture's directories.
    QDir::setCurrent(before);
    QVERIFY(f.WaitForArm());
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);
    QCOMPARE(f.Edit("resultDirectory")->text(), f.result);
}

void CommandLineTests::aTargetAloneIsChosenAlone() {
    WindowFixture f;
    f.window->ChooseFromCommandLine({f.target.toStdString()});
    QVERIFY(f.WaitForArm());
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);
    QVERIFY(f.Edit("resultDirectory")->text().isEmpty());
    // A target is enough to start the watch, even with no result directory to deliver to.
    QVERIFY(f.watch->IsRunning());
}

void CommandLineTests::aResultInsideTheTargetIsRefusedAsThePickerRefusesIt() {
    WindowFixture f;
    f.window->show();
    const QString inner = f.target + QStringLiteral("/inner");
    // The directory exists, so the refusal can only be about where it lies.
    QDir().mkpath(inner);
    f.window->ChooseFromCommandLine({f.target.toStdString(), inner.toStdString()});
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    QCOMPARE(box->text(), Refusal(QM_TEXT_RESULT_REFUSAL "\n\nResultDirectory の %1 は TargetDirectory の %2 "
                                                         "のﾂﾘｰの中にあります。",
                                  "A directory inside the watched tree cannot be chosen\n\n"
                                  "The result directory '%1' lies in the tree of the target directory '%2'.")
                              .arg(inner, f.target));
    QCOMPARE(box->windowTitle(), QString::fromUtf8(QM_TEXT_APP_TITLE));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->parentWidget(), f.window.get());
    // The target is watched; the result is not chosen.
    QVERIFY(f.WaitForArm());
    QCOMPARE(f.Edit("targetDirectory")->text(), f.target);
    QVERIFY(f.Edit("resultDirectory")->text().isEmpty());
    // The engine must not hold the refused path either, not just the field.
    QCOMPARE(f.watch->ResultPath(), std::string());
    // Its passes find no result directory, and say nothing of one not
    // chosen.
    QVERIFY(f.TickUntil([&] { return f.watch->m_passes.load() > 0; }));
    // The status is read only when no pass is running any more, so that it is what the finished
    // pass left.
    QVERIFY(f.WaitForPassEnd());
    QCOMPARE(f.window->StatusText(), ArmedText(f.watch->ReferenceTime()).text);
    box->accept();
}

// The messages keep their %1, because the path lies in the fixture's temporary directory, which
// does not exist until the test itself runs.
void CommandLineTests::whatAPickerCannotReturnIsRefused_data() {
    QTest::addColumn<bool>("target");  // which argument is wrong
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("missing");
    const QString file = QStringLiteral("file.txt");
    QTest::newRow("a missing target") << true << missing << Refusal("'%1' が見つかりません", "'%1' does not exist");
    QTest::newRow("a target that is a file")
        << true << file << Refusal("'%1' はﾃﾞｨﾚｸﾄﾘではありません", "'%1' is not a directory");
    QTest::newRow("a result that is a file")
        << false << file << Refusal("'%1' はﾃﾞｨﾚｸﾄﾘではありません", "'%1' is not a directory");
}

// The other directory is chosen all the same, as with two uses of the
// pickers.
void CommandLineTests::whatAPickerCannotReturnIsRefused() {
    QFETCH(bool, target);
    QFETCH(QString, name);
    QFETCH(QString, message);
    WindowFixture f;
    f.window->show();
    // Makes an empty file and closes it as the temporary QFile goes. The row with the missing name
    // does not use it.
    QFile(f.dir.filePath(QStringLiteral("file.txt"))).open(QIODevice::WriteOnly);
    const QString wrong = f.dir.filePath(name);
    // The wrong name takes the place of the argument under test, and the other place gets a good
    // directory.
    f.window->ChooseFromCommandLine(target ? std::vector<std::string>{wrong.toStdString(), f.result.toStdString()}
                                           : std::vector<std::string>{f.target.toStdString(), wrong.toStdString()});
    QMessageBox* box = f.WaitForBox();
    QVERIFY(box);
    QCOMPARE(box->text(), message.arg(wrong));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    // One box only: the good directory brings no refusal of its own.
    QCOMPARE(Boxes(f).size(), 1);
    // Has to succeed in the row with the wrong target too, where no target was accepted.
    QVERIFY(f.WaitForArm());
    QCOMPARE(f.Edit("targetDirectory")->text(), target ? QString() : f.target);
    QCOMPARE(f.Edit("resultDirectory")->text(), target ? f.result : QString());
    // Whether the watch runs hangs on the target alone, so a wrong result leaves it running.
    QCOMPARE(f.watch->IsRunning(), !target);
    box->accept();
}

// Root reads any directory, so the check runs as nobody, in a child.
void CommandLineTests::anUnreadableTargetIsRefused() {
    QTemporaryDir dir;
    const QString shut = dir.filePath(QStringLiteral("shut"));
    QVERIFY(QDir().mkpath(shut));
    // QTemporaryDir makes its directory for the owner only. Without the search right for others,
    // nobody could not reach "shut" at all, and the check would fail for another reason than the
    // one tested.
    QVERIFY(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    // Search without read: the directory can be reached and looked up, but its entries cannot be
    // listed.
    QVERIFY(QFile::setPermissions(shut, QFileDevice::ExeOwner | QFileDevice::ExeOther));
    const QString expected = Refusal("'%1' を読み取れません", "'%1' cannot be read").arg(shut);
    const std::string path = shut.toStdString();
    // The verdict comes back as the status: 0 only if the message is the expected one and no path
    // was handed out, otherwise 1.
    const int status = fixture::RunUnprivileged([&] {
        const StartDirectory chosen = CheckStartTarget(path);
        return chosen.refusal == expected && chosen.path.empty() ? 0 : 1;
    });
    QCOMPARE(status, 0);
    // Readable, the same directory is chosen.
    QVERIFY(!CheckStartTarget(path).path.empty());
}

// Qt Test runs the private slots in the order they are declared, and one with a _data partner once
// for each of its rows.
QTEST_MAIN(CommandLineTests)
#include "CommandLineTests.moc"
