// The collection pass off the window's thread, in the shape of Qt's
// Mandelbrot example: Start hands over a copy of the request, the thread
// runs the watch's pass over it and tells its progress by signals, and one
// Finished carries the outcome back, queued to the window's thread. The
// thread shares nothing else with the window. Its destructor asks a running
// pass to stop and waits for it.
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>
#include <atomic>

#include "LinuxWatch.h"

Q_DECLARE_METATYPE(PassOutcome)

class CPassThread : public QThread {
    Q_OBJECT
public:
    explicit CPassThread(LinuxWatch& watch, QObject* pParent = nullptr);
    ~CPassThread() override;

    // Runs one pass over request; none may be running.
    void Start(const PassRequest& request);
    // May be called from any thread: the pass ends soon, every copy whole.
    void RequestStop() { m_bStopRequested.store(true); }
    bool IsStopRequested() const { return m_bStopRequested.load(); }

signals:
    void Listed(int nCount);
    void FileStarted(const QString& name);
    void FileCopied(const QString& name, qint64 nBytes);
    void Finished(const PassOutcome& outcome);

protected:
    void run() override;

private:
    LinuxWatch& m_watch;
    PassRequest m_request;
    std::atomic<bool> m_bStopRequested{false};
};
