// What the window's tests share: a temporary target and result directory, a
// watch whose passes a test can watch, hold up or stand in for, and the steps a
// user takes (choose a directory in the picker, tick until something shows).
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "FileClock.h"
#include "Texts.h"
#include "WatchWindow.h"
#include "WindowWatch.h"

// The real watch, whose passes a test can count, see the thread of, or
// stand in for with an outcome of its own.
class CHookedWatch : public CWindowWatch {
public:
    CHookedWatch() : CWindowWatch(FileTimeNow() - 100 * int64_t{1000000000}) {}

    PassOutcome RunPass(const PassRequest& request, PassProgress* pProgress) override {
        const int nPass = ++m_nPasses;
        m_pPassThread.store(QThread::currentThread());
        if (m_standIn) {
            if (std::optional<PassOutcome> outcome = m_standIn(nPass)) return *outcome;
        }
        return CWindowWatch::RunPass(request, pProgress);
    }

    std::atomic<int> m_nPasses{0};
    std::atomic<QThread*> m_pPassThread{nullptr};
    // Runs on the pass's thread with the number of the pass; an outcome it
    // returns is the pass's.
    std::function<std::optional<PassOutcome>(int)> m_standIn;
};

// A pass that failed with error.
inline PassOutcome FailedWith(PassError::Kind kind, int error = 0, const char* path = "") {
    PassOutcome outcome;
    outcome.ending = PassOutcome::failed;
    outcome.errors.push_back({kind, error, path, false});
    return outcome;
}

// A window with a hooked watch whose reference time lies 100 s back, so
// that files written now count as written after start-up.
struct CWindowFixture {
    CHookedWatch* watch;
    std::unique_ptr<CWatchWindow> window;
    QTemporaryDir dir;
    QString target;
    QString result;

    CWindowFixture() {
        auto owned = std::make_unique<CHookedWatch>();
        watch = owned.get();
        window = std::make_unique<CWatchWindow>(std::move(owned));
        target = dir.filePath(QStringLiteral("target"));
        result = dir.filePath(QStringLiteral("result"));
        QDir().mkpath(target);
        QDir().mkpath(result);
    }

    template <class T>
    T* Child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(name); }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }

    // relative may hold '/'; missing directories are made.
    QString Write(const QString& relative, const QByteArray& content) const {
        const QString path = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    QByteArray Collected(const QString& name) const {
        QFile file(result + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList CollectedNames() const { return QDir(result).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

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
    bool ChooseResult(const QString& path) const { return Choose(Button("browseResult"), path); }
    bool Arm() const { return ChooseResult(result) && ChooseTarget(target); }

    // Delivers the watch's ticks, as the timer would but without its second
    // of wait, until done holds.
    bool TickUntil(const std::function<bool()>& done, int nTimeout = 10000) const {
        return QTest::qWaitFor(
            [&] {
                window->OnTimer();
                return done();
            },
            nTimeout);
    }
    bool WaitForPassEnd(int nTimeout = 10000) const {
        return QTest::qWaitFor([&] { return !window->IsPassRunning(); }, nTimeout) && WaitForArm();
    }

    // The message box that the window owns, once it is showing.
    QMessageBox* WaitForBox() const {
        QMessageBox* box = nullptr;
        const bool shown =
            QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox*>()) && box->isVisible(); });
        return shown ? box : nullptr;
    }
};

// Holds the pass on its own thread after a given number of copied files,
// until the test lets it go on. The state is shared with the connection, which
// runs on the pass's thread.
class CPassGate {
public:
    CPassGate(CPassThread& pass, int nAfterFiles) : m_pState(std::make_shared<State>()) {
        m_pState->nAfter = nAfterFiles;
        m_connection = QObject::connect(
            &pass, &CPassThread::FileCopied, &pass,
            [state = m_pState] {
                if (++state->copied != state->nAfter) return;
                state->bHeld.store(true);
                while (!state->bOpen.load()) QThread::msleep(1);
            },
            Qt::DirectConnection);
    }
    ~CPassGate() {
        Open();
        QObject::disconnect(m_connection);
    }
    CPassGate(const CPassGate&) = delete;
    CPassGate& operator=(const CPassGate&) = delete;

    bool WaitUntilHeld() const {
        return QTest::qWaitFor([&] { return m_pState->bHeld.load(); });
    }
    void Open() { m_pState->bOpen.store(true); }

private:
    struct State {
        int nAfter = 0;
        int copied = 0;  // counted on the pass's thread only
        std::atomic<bool> bHeld{false};
        std::atomic<bool> bOpen{false};
    };
    std::shared_ptr<State> m_pState;
    QMetaObject::Connection m_connection;
};
