// What the window's tests share: a temporary target and result directory, an
// engine whose scan a test can watch, hold up or make fail, and the steps a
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

#include "Texts.h"
#include "WatchWindow.h"
#include "WindowEngine.h"

// The real engine, with a hook on the worker's thread before each scan.
class CHookedEngine : public CWindowEngine {
public:
    void FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) override {
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } depth{++m_nDepth};
        // Only the scan's first call; it may recurse into itself.
        if (m_nDepth == 1) {
            ++m_nScans;
            m_pScanThread.store(QThread::currentThread());
            if (m_beforeScan) m_beforeScan(m_nScans.load());
        }
        CWindowEngine::FindChangedFiles(directory, since, list);
    }

    std::atomic<int> m_nScans{0};
    std::atomic<QThread*> m_pScanThread{nullptr};
    // Runs on the pass's thread with the number of the scan; may throw.
    std::function<void(int)> m_beforeScan;

private:
    int m_nDepth = 0;  // only the pass's thread touches it
};

// A window with a hooked engine whose reference time lies 100 s back, so
// that files written now count as written after start-up.
struct CWindowFixture {
    CHookedEngine* engine;
    std::unique_ptr<CWatchWindow> window;
    QTemporaryDir dir;
    QString target;
    QString result;

    CWindowFixture() {
        auto owned = std::make_unique<CHookedEngine>();
        engine = owned.get();
        window = std::make_unique<CWatchWindow>(std::move(owned));
        engine->m_timeStart = CTime(CTime::GetCurrentTime().GetTime() - 100);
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
    bool ChooseTarget(const QString& path) const { return Choose(Button("browseTarget"), path); }
    bool ChooseResult(const QString& path) const { return Choose(Button("browseResult"), path); }
    bool Arm() const { return ChooseResult(result) && ChooseTarget(target); }

    // Delivers the watch's ticks, as the timer would but without its second
    // of wait, until done holds.
    bool TickUntil(const std::function<bool()>& done, int nTimeout = 10000) const {
        return QTest::qWaitFor(
            [&] {
                window->OnTimer(WATCH_TIMER_ID);
                return done();
            },
            nTimeout);
    }
    bool WaitForPassEnd(int nTimeout = 10000) const {
        return QTest::qWaitFor([&] { return !window->IsPassRunning(); }, nTimeout);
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
    CPassGate(CPassWorker& worker, int nAfterFiles) : m_pState(std::make_shared<State>()) {
        m_pState->nAfter = nAfterFiles;
        m_connection = QObject::connect(
            &worker, &CPassWorker::FileCopied, &worker,
            [state = m_pState] {
                if (++state->nCopied != state->nAfter) return;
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
        int nCopied = 0;  // counted on the pass's thread only
        std::atomic<bool> bHeld{false};
        std::atomic<bool> bOpen{false};
    };
    std::shared_ptr<State> m_pState;
    QMetaObject::Connection m_connection;
};
