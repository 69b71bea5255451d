// The window's arms and passes, off the window's thread and in the order
// they were asked for, in the shape of Qt's worker-object pattern: the
// worker lives on a thread of its own, each job comes in by a queued signal
// with everything it needs, and one value goes back by a signal when it is
// done. Arming walks the whole tree for its watches (100,000 directories
// take 2.5 s) and a pass copies files; either would freeze the window. The
// worker owns the pass runner (PassRunner.h): the collector, its index and
// its records are touched on the worker's thread alone.
//
// The values themselves go through a hand-over behind a mutex of its own
// (WorkerPost), and the signals only say that one is waiting: Qt's queue
// orders the two threads in its own code, which ThreadSanitizer does not
// see, so a value carried by the signal would look shared to it.
//
// A job carries its own stop flag, which the window's thread sets to make
// it give up soon: an arm between two directories, a pass between two files
// or two pieces of one, with every copy whole. A job stopped before it
// began does not begin.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "WindowWatch.h"

using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag NewStopFlag() { return std::make_shared<std::atomic<bool>>(false); }

struct ArmJob {
    quint64 id = 0;      // the armed tree comes back with it
    std::string target;  // resolved, as PassScheduler::ResolvedTargetPath holds it
    Exclusions exclusions;
    StopFlag stop = NewStopFlag();
};

struct PassJob {
    ScheduledPass pass;
    StopFlag stop = NewStopFlag();
};

// The tree watch an arm made, none when it failed or was stopped.
struct ArmedTree {
    quint64 id = 0;
    std::unique_ptr<TreeWatch> tree;
};

// What a running pass has done so far.
struct PassSoFar {
    int listed = -1;  // -1 while the scan runs
    qint64 listedBytes = 0;
    int started = 0;  // files whose copy has begun
    int copied = 0;
    qint64 bytes = 0;     // copied so far, the file being copied included
    QString currentFile;  // the source being copied, or copied last
};

// Values in the order they were put, each taken once, by another thread.
template <class T>
class Handover {
public:
    void Put(T value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(std::move(value));
    }
    std::optional<T> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_values.empty()) return std::nullopt;
        std::optional<T> value(std::move(m_values.front()));
        m_values.pop_front();
        return value;
    }

private:
    std::mutex m_mutex;
    std::deque<T> m_values;
};

// The last word of a running pass's progress.
class ProgressBoard {
public:
    void Set(const PassSoFar& soFar) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_soFar = soFar;
    }
    PassSoFar Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_soFar;
    }

private:
    std::mutex m_mutex;
    PassSoFar m_soFar;
};

// What the window's thread and the worker hand each other.
struct WorkerPost {
    Handover<ArmJob> arms;
    Handover<PassJob> passes;
    Handover<ArmedTree> armed;
    Handover<FinishedPass> finished;
    ProgressBoard progress;
    // Passed through by the window's thread before it ends the worker's
    // thread and once that has ended, and by the worker as it goes: the
    // order that QThread keeps in its own code, where ThreadSanitizer does
    // not see it, is kept here in a mutex it sees.
    std::mutex lifetime;
    void PassLifetime() { std::lock_guard<std::mutex> lock(lifetime); }
};

class WatchWorker : public QObject {
    Q_OBJECT
public:
    // The watch outlives the worker. Of it the worker calls only its two
    // hooks, ArmTree and RunPass.
    WatchWorker(WindowWatch& watch, std::shared_ptr<WorkerPost> post);
    ~WatchWorker() override;

public slots:
    // Take the next job of their kind from the post.
    void Arm();
    void Pass();

signals:
    // Each once its value is in the post.
    void Armed();
    // Once the scan is done, at each file's start and end, and a few times a
    // second while a large file is copied.
    void Progressed();
    void PassFinished();

private:
    WindowWatch& m_watch;
    std::shared_ptr<WorkerPost> m_post;
    PassRunner m_runner;
};
