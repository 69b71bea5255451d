// The window's arms and passes, off the window's thread and in the order
// they were asked for, in the shape of Qt's worker-object pattern: the
// worker lives on a thread of its own, each job comes in by a queued signal
// with everything it needs, and one value goes back by a signal when it is
// done. Arming walks the whole tree for its watches (100,000 directories
// take 2.5 s) and a pass copies files; either would freeze the window.
//
// A job carries its own stop flag, which the window's thread sets to make
// it give up soon: an arm between two directories, a pass between two files
// or two pieces of one, with every copy whole. A job stopped before it
// began does not begin.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

#include "WindowWatch.h"

using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag NewStopFlag() { return std::make_shared<std::atomic<bool>>(false); }

struct ArmJob {
    quint64 id = 0;      // the armed tree comes back with it
    std::string target;  // resolved, as LinuxWatch::ResolvedTargetPath holds it
    Exclusions exclusions;
    StopFlag stop = NewStopFlag();
};

struct PassJob {
    PassRequest request;
    StopFlag stop = NewStopFlag();
};

// The tree watch an arm made, none when it failed or was stopped. A queued
// signal copies its arguments and a tree watch cannot be copied, so the
// copies share it; it is taken once.
class ArmedTree {
public:
    ArmedTree() = default;
    explicit ArmedTree(std::unique_ptr<TreeWatch> tree)
        : m_pTree(std::make_shared<std::unique_ptr<TreeWatch>>(std::move(tree))) {}
    std::unique_ptr<TreeWatch> Take() const { return m_pTree ? std::move(*m_pTree) : nullptr; }

private:
    std::shared_ptr<std::unique_ptr<TreeWatch>> m_pTree;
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

Q_DECLARE_METATYPE(ArmJob)
Q_DECLARE_METATYPE(PassJob)
Q_DECLARE_METATYPE(ArmedTree)
Q_DECLARE_METATYPE(PassSoFar)
Q_DECLARE_METATYPE(PassOutcome)

class CWatchWorker : public QObject {
    Q_OBJECT
public:
    // The watch outlives the worker. Of it the worker calls only ArmTree and
    // RunPass, whose comments say what each touches.
    explicit CWatchWorker(CWindowWatch& watch);

public slots:
    void Arm(const ArmJob& job);
    void Pass(const PassJob& job);

signals:
    void Armed(quint64 id, const ArmedTree& tree);
    // Once the scan is done, at each file's start and end, and a few times a
    // second while a large file is copied.
    void Progressed(const PassSoFar& soFar);
    void PassFinished(const PassOutcome& outcome);

private:
    CWindowWatch& m_watch;
};
