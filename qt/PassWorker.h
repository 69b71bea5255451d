// The collection pass off the window's thread. The window hands over copies
// of the two paths and the reference time as they stand when the pass
// starts; the worker runs the engine's pass over them on a thread of its
// own, tells its progress by signals (queued to the window), and ends with
// one Finished that carries what happened, an error's text included, so
// that the window reports it on its own thread.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

#include "CString.h"
#include "CTime.h"

class CWatchEngine;

struct PassOutcome {
    enum Kind {
        completed,    // every listed file was taken
        stopped,      // a stop request ended it between two files
        fileError,    // the engine raised a file error: nothing re-arms
        memoryError,  // the engine raised a memory error: nothing re-arms
    };
    Kind kind = completed;
    bool bResultFound = false;  // false: the result directory was missing, nothing was scanned
    int nListed = 0;
    int nCopied = 0;
    qint64 nBytes = 0;
    QString strError;  // the engine's text for a raised error

    bool Raised() const { return kind == fileError || kind == memoryError; }
};
Q_DECLARE_METATYPE(PassOutcome)

class CPassWorker : public QObject {
    Q_OBJECT
public:
    explicit CPassWorker(CWatchEngine& engine);

    // One whole pass; runs on the worker's thread.
    void Run(const CString& strTarget, const CString& strResult, const CTime& timeSince);
    // May be called from any thread; the pass asks before each file.
    void RequestStop() { m_bStopRequested.store(true); }
    void ClearStop() { m_bStopRequested.store(false); }
    bool IsStopRequested() const { return m_bStopRequested.load(); }

signals:
    void Listed(int nCount);
    void FileStarted(const QString& name);
    void FileCopied(const QString& name, qint64 nBytes);
    void Finished(const PassOutcome& outcome);

private:
    CWatchEngine& m_engine;
    std::atomic<bool> m_bStopRequested{false};
};

// The worker's thread, started once and kept: a pass is queued to it, and
// at most one runs at a time because the window starts none while one runs.
class CPassThread : public QObject {
    Q_OBJECT
public:
    explicit CPassThread(CWatchEngine& engine, QObject* parent = nullptr);
    // Asks a running pass to stop and waits until the thread has ended.
    ~CPassThread() override;

    CPassWorker& Worker() { return *m_pWorker; }
    bool IsRunning() const { return m_bRunning; }
    // Starts one pass over copies of the given values; the caller ensures
    // that none is running.
    void Start(const CString& strTarget, const CString& strResult, const CTime& timeSince);
    void RequestStop() { m_pWorker->RequestStop(); }

signals:
    // Re-emitted on the window's thread once the worker is idle again.
    void Finished(const PassOutcome& outcome);

private:
    QThread m_thread;
    CPassWorker* m_pWorker;  // lives on m_thread, deleted when it ends
    bool m_bRunning = false;
};
