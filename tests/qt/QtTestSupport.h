// What the window's tests share: a temporary target and result directory, a
// watch whose arms and passes a test can watch, hold up or stand in for, and the steps a
// user takes (choose a directory in the picker, tick until something shows).
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QThread>
#include <QtMath>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "FileClock.h"
#include "StatusText.h"
#include "Texts.h"
#include "WatchWindow.h"
#include "WindowWatch.h"

// Where a test holds an arm or a pass on the worker's thread until it lets
// it go on. Shared with that thread.
struct Hold {
    int at = 0;                // the arm, or the number of files copied, to hold at
    bool ignoresStop = false;  // an arm held so goes on as if it had ended just before its stop came
    std::atomic<int> seen{0};
    std::atomic<bool> held{false};
    std::atomic<bool> open{false};

    void Wait() {
        held.store(true);
        while (!open.load()) QThread::msleep(1);
    }
};

// The pass's progress, held after a given number of copied files. A stop
// asked for meanwhile is seen once the hold is open, as a pass in the
// middle of a long file sees it at its next piece.
class HeldProgress : public PassProgress {
public:
    HeldProgress(PassProgress& inner, Hold& hold) : m_inner(inner), m_hold(hold) {}
    void OnListed(int count, uint64_t bytes) override { m_inner.OnListed(count, bytes); }
    void OnFileStarted(const std::string& source) override { m_inner.OnFileStarted(source); }
    void OnBytesCopied(uint64_t bytes) override { m_inner.OnBytesCopied(bytes); }
    void OnFileCopied(const std::string& source, const std::string& name, uint64_t bytes) override {
        m_inner.OnFileCopied(source, name, bytes);
        if (++m_hold.seen == m_hold.at) m_hold.Wait();
    }
    void OnNotKept(const std::string& kept, const std::string& notKept) override { m_inner.OnNotKept(kept, notKept); }
    bool IsStopRequested() override { return m_inner.IsStopRequested(); }

private:
    PassProgress& m_inner;
    Hold& m_hold;
};

// The real watch, whose arms and passes a test can count, see the thread
// of, hold, or stand in for with an outcome of its own.
class HookedWatch : public WindowWatch {
public:
    HookedWatch() : WindowWatch(FileTimeNow() - 100 * int64_t{1000000000}) {}

    PassOutcome RunPass(PassRunner& runner, const PassRequest& request, PassProgress* progress) override {
        const int pass = ++m_passes;
        m_passThread.store(QThread::currentThread());
        if (m_standIn) {
            if (std::optional<PassOutcome> outcome = m_standIn(pass)) return *outcome;
        }
        if (std::shared_ptr<Hold> hold = Held(m_passHold)) {
            HeldProgress held(*progress, *hold);
            return WindowWatch::RunPass(runner, request, &held);
        }
        return WindowWatch::RunPass(runner, request, progress);
    }

    // A held arm gives up when its stop comes, as a real one does between
    // two directories; one that ignores its stop arms whole once let go,
    // as an arm that ended just before its stop came.
    int ArmTree(const std::string& target, const Exclusions& exclusions, const std::atomic<bool>* stop,
                std::unique_ptr<TreeWatch>& tree) override {
        const int armNumber = ++m_arms;
        m_armThread.store(QThread::currentThread());
        const std::shared_ptr<Hold> hold = Held(m_armHold);
        if (hold && hold->at == armNumber) {
            hold->held.store(true);
            while (!hold->open.load() && (hold->ignoresStop || !stop->load())) QThread::msleep(1);
            if (stop->load()) ++m_heldArmsStopped;
            if (hold->ignoresStop) return WindowWatch::ArmTree(target, exclusions, nullptr, tree);
            if (stop->load()) return ECANCELED;
        }
        return WindowWatch::ArmTree(target, exclusions, stop, tree);
    }

    void HoldPasses(std::shared_ptr<Hold> hold) { SetHold(m_passHold, std::move(hold)); }
    void HoldArms(std::shared_ptr<Hold> hold) { SetHold(m_armHold, std::move(hold)); }

    std::atomic<int> m_passes{0};
    std::atomic<int> m_arms{0};
    std::atomic<int> m_heldArmsStopped{0};  // held arms whose stop came
    std::atomic<QThread*> m_passThread{nullptr};
    std::atomic<QThread*> m_armThread{nullptr};
    // Runs on the worker's thread with the number of the pass; an outcome it
    // returns is the pass's.
    std::function<std::optional<PassOutcome>(int)> m_standIn;

private:
    std::shared_ptr<Hold> Held(const std::shared_ptr<Hold>& which) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return which;
    }
    void SetHold(std::shared_ptr<Hold>& which, std::shared_ptr<Hold> hold) {
        std::lock_guard<std::mutex> lock(m_mutex);
        which = std::move(hold);
    }

    std::mutex m_mutex;
    std::shared_ptr<Hold> m_passHold;
    std::shared_ptr<Hold> m_armHold;
};

// Why line's text does not show whole in it, or nothing when it does: laid
// out as the label lays it out, no line is wider than the label and all
// lines are as high as it, and the label lies inside its window. lines,
// when given, is set to the number of lines shown.
inline QString WhyLinesOverflow(const QLabel* line, int* lines = nullptr) {
    const QString shown = line->text();
    const QRect room = line->contentsRect();
    int wanted = 0;
    int count = 0;
    for (const QString& paragraph : shown.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, line->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine textLine = layout.createLine(); textLine.isValid(); textLine = layout.createLine()) {
            textLine.setLineWidth(room.width());
            if (textLine.naturalTextWidth() > room.width())
                return QStringLiteral("'%1' is %2 wide in a line of %3")
                    .arg(paragraph.mid(textLine.textStart(), textLine.textLength()))
                    .arg(textLine.naturalTextWidth())
                    .arg(room.width());
            wanted += qCeil(textLine.height());
            ++count;
        }
        layout.endLayout();
    }
    if (wanted > room.height())
        return QStringLiteral("%1 lines take %2 of a height of %3").arg(count).arg(wanted).arg(room.height());
    const QWidget* window = line->window();
    const QRect inWindow(line->mapTo(window, room.topLeft()), room.size());
    if (!QRect(QPoint(0, 0), window->size()).contains(inWindow))
        return QStringLiteral("the line's text at %1,%2 %3x%4 leaves its window of %5x%6")
            .arg(inWindow.x())
            .arg(inWindow.y())
            .arg(inWindow.width())
            .arg(inWindow.height())
            .arg(window->width())
            .arg(window->height());
    if (lines) *lines = count;
    return QString();
}

// The width of status's path with the characters around it up to the
// nearest spaces (quotes, a colon), which a line wraps with it.
inline int PathWordWidth(const QLabel* line, const StatusText& status) {
    qsizetype start = status.pathAt;
    while (start > 0 && !status.text.at(start - 1).isSpace()) --start;
    qsizetype end = status.pathAt + status.pathLength;
    while (end < status.text.size() && !status.text.at(end).isSpace()) ++end;
    return line->fontMetrics().horizontalAdvance(status.text.mid(start, end - start));
}

// Why line does not show status whole, or nothing when it does: its text
// is status's, on one line or a line for each part, but for a path too
// wide for a line of its own, whose middle gives way to an ellipsis; laid
// out as the label lays it out, no line is wider than the label and all
// lines are as high as it; the label lies inside its window. lines, when
// given, is set to the number of lines shown.
inline QString WhyNotShownWhole(const QLabel* line, const StatusText& status, int* lines = nullptr) {
    const QString shown = line->text();
    if (shown != status.text && shown != status.Parts().join(QLatin1Char('\n'))) {
        if (status.pathLength == 0 || PathWordWidth(line, status) <= line->contentsRect().width())
            return QStringLiteral("shows '%1' for '%2'").arg(shown, status.text);
        // Everything else whole, the path's two ends around an ellipsis.
        const QString before = status.text.left(status.pathAt);
        const QString after = status.text.mid(status.pathAt + status.pathLength);
        QString joined = shown;
        joined.replace(QLatin1Char('\n'), kBesideSeparator);
        if (!joined.startsWith(before) || !joined.endsWith(after))
            return QStringLiteral("shows '%1' for '%2'").arg(shown, status.text);
        const QString middle = joined.mid(before.size(), joined.size() - before.size() - after.size());
        const qsizetype at = middle.indexOf(QChar(0x2026));
        if (at <= 0 || at >= middle.size() - 1 || !status.Path().startsWith(middle.left(at)) ||
            !status.Path().endsWith(middle.mid(at + 1)))
            return QStringLiteral("shows the path as '%1' for '%2'").arg(middle, status.Path());
    }
    return WhyLinesOverflow(line, lines);
}

// A pass that failed with error.
inline PassOutcome FailedWith(PassError::Kind kind, int error = 0, const char* path = "") {
    PassOutcome outcome;
    outcome.ending = PassOutcome::failed;
    outcome.errors.push_back({kind, error, path, false});
    return outcome;
}

// A temporary target and result directory, and the files a test writes
// and finds collected.
struct TreeFixture {
    QTemporaryDir dir;
    QString target;
    QString result;

    TreeFixture() : target(Directory(QStringLiteral("target"))), result(Directory(QStringLiteral("result"))) {}

    // A directory of the fixture's own, made.
    QString Directory(const QString& name) const {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // relative may hold '/'; missing directories are made.
    QString Write(const QString& relative, const QByteArray& content) const {
        const QString path = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // A file that appears in the tree whole: written beside the tree and
    // moved in, so that no pass meets it half-written.
    QString Place(const QString& relative, const QByteArray& content) const {
        const QString path = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        const QString beside = dir.filePath(QStringLiteral("placed.tmp"));
        QFile file(beside);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
            qFatal("cannot write %s", qPrintable(beside));
        file.close();
        if (std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) != 0)
            qFatal("cannot move %s into the tree", qPrintable(path));
        return path;
    }
    QByteArray Collected(const QString& name) const {
        QFile file(result + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList CollectedNames() const { return QDir(result).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// A window with a hooked watch whose reference time lies 100 s back, so
// that files written now count as written after start-up. The window goes
// before the directories.
struct WindowFixture : TreeFixture {
    HookedWatch* watch;
    std::unique_ptr<WatchWindow> window;

    WindowFixture() {
        auto owned = std::make_unique<HookedWatch>();
        watch = owned.get();
        window = std::make_unique<WatchWindow>(std::move(owned));
    }

    template <class T>
    T* Child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }

    // Clicks button and answers the picker it opens with path; an empty path
    // cancels it.
    bool Choose(QPushButton* button, const QString& path) const {
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* picker = nullptr;
        if (!QTest::qWaitFor([&] { return (picker = window->findChild<QFileDialog*>()) && picker->isVisible(); }))
            return false;
        if (path.isEmpty()) {
            picker->reject();
        } else {
            picker->selectFile(path);
            QMetaObject::invokeMethod(picker, "accept");
        }
        return QTest::qWaitFor([&] { return window->findChild<QFileDialog*>() == nullptr; });
    }
    // The watch is armed off the window's thread: a chosen target is being
    // watched once its arm is done.
    bool ChooseTarget(const QString& path) const { return Choose(Button("browseTarget"), path) && WaitForArm(); }
    bool WaitForArm() const {
        return QTest::qWaitFor([&] { return !window->Controller().IsArming(); });
    }
    // The pass that follows an arm by itself has ended.
    bool WaitForFirstPass() const {
        return QTest::qWaitFor([&] { return window->Watch().Totals().passes > 0 && !window->IsPassRunning(); });
    }
    bool ChooseResult(const QString& path) const { return Choose(Button("browseResult"), path); }
    bool Arm() const { return ChooseResult(result) && ChooseTarget(target); }

    // Wakes the watch, as its events and its timer do, until done holds.
    bool TickUntil(const std::function<bool()>& done, int timeout = 10000) const {
        return QTest::qWaitFor(
            [&] {
                window->CheckForPass();
                return done();
            },
            timeout);
    }
    bool WaitForPassEnd(int timeout = 10000) const {
        return QTest::qWaitFor([&] { return !window->IsPassRunning(); }, timeout) && WaitForArm();
    }

    // The message box that the window owns, once it is showing.
    QMessageBox* WaitForBox() const {
        QMessageBox* box = nullptr;
        const bool shown =
            QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox*>()) && box->isVisible(); });
        return shown ? box : nullptr;
    }
};

// Holds the passes on the worker's thread after a given number of copied
// files (counted over every pass from now on), or the arm of a given number
// (counted from the watch's first), until the test lets it go on; its end
// lets it go on too.
class Gate {
public:
    enum Kind { pass, arm };
    Gate(HookedWatch& watch, Kind kind, int at, bool ignoresStop = false)
        : m_watch(watch), m_kind(kind), m_hold(std::make_shared<Hold>()) {
        m_hold->at = at;
        m_hold->ignoresStop = ignoresStop;
        if (kind == pass) watch.HoldPasses(m_hold);
        if (kind == arm) watch.HoldArms(m_hold);
    }
    ~Gate() {
        Open();
        if (m_kind == pass) m_watch.HoldPasses(nullptr);
        if (m_kind == arm) m_watch.HoldArms(nullptr);
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool WaitUntilHeld() const {
        return QTest::qWaitFor([&] { return m_hold->held.load(); });
    }
    bool IsHeld() const { return m_hold->held.load(); }
    void Open() { m_hold->open.store(true); }

private:
    HookedWatch& m_watch;
    Kind m_kind;
    std::shared_ptr<Hold> m_hold;
};

// The pass held after afterFiles copied files.
struct PassGate : Gate {
    PassGate(HookedWatch& watch, int afterFiles) : Gate(watch, pass, afterFiles) {}
};
// The arm of number armNumber held until its stop or the test's word; with
// ignoresStop until the test's word alone, and then armed whole.
struct ArmGate : Gate {
    ArmGate(HookedWatch& watch, int armNumber, bool ignoresStop = false) : Gate(watch, arm, armNumber, ignoresStop) {}
};
