#include "WatchWorker.h"

#include <QElapsedTimer>

#include "Texts.h"

namespace {

// Between two progress signals while one large file is copied.
constexpr qint64 kPieceSignalPeriod = 50;  // milliseconds

// The pass's progress calls, as the worker's signals. The calls come one at
// a time, from the worker's thread or the pass's copy threads. Every file's
// start and end is told: a pass held up in a file then shows the file it
// is held up in.
class SignalProgress : public PassProgress {
public:
    SignalProgress(WatchWorker& worker, ProgressBoard& board, const StopFlag& stop)
        : m_worker(worker), m_board(board), m_stop(stop) {
        m_sinceTold.start();
    }

    void OnListed(int count, uint64_t bytes) override {
        m_soFar.listed = count;
        m_soFar.listedBytes = static_cast<qint64>(bytes);
        Tell();
    }
    void OnFileStarted(const std::string& source) override {
        ++m_soFar.started;
        m_soFar.currentFile = FromPath(source);
        Tell();
    }
    void OnBytesCopied(uint64_t bytes) override {
        m_soFar.bytes += static_cast<qint64>(bytes);
        if (m_sinceTold.elapsed() >= kPieceSignalPeriod) Tell();
    }
    void OnFileCopied(const std::string&, const std::string&, uint64_t) override {
        ++m_soFar.copied;
        Tell();
    }
    bool IsStopRequested() override { return m_stop->load(); }

private:
    void Tell() {
        m_sinceTold.restart();
        m_board.Set(m_soFar);
        emit m_worker.Progressed();
    }

    WatchWorker& m_worker;
    ProgressBoard& m_board;
    StopFlag m_stop;
    PassSoFar m_soFar;
    QElapsedTimer m_sinceTold;
};

}  // namespace

WatchWorker::WatchWorker(WindowWatch& watch, std::shared_ptr<WorkerPost> post)
    : m_watch(watch), m_post(std::move(post)) {}

// On the worker's thread, as its thread ends.
WatchWorker::~WatchWorker() { m_post->PassLifetime(); }

void WatchWorker::Arm() {
    std::optional<ArmJob> job = m_post->arms.Take();
    if (!job) return;
    std::unique_ptr<TreeWatch> tree;
    if (!job->stop->load()) m_watch.ArmTree(job->target, job->exclusions, job->stop.get(), tree);
    // Let go of here rather than on the window's thread: closing a large
    // tree's watches takes a while.
    if (job->stop->load()) tree.reset();
    m_post->armed.Put({job->id, std::move(tree)});
    emit Armed();
}

void WatchWorker::Pass() {
    std::optional<PassJob> job = m_post->passes.Take();
    if (!job) return;
    PassOutcome outcome;
    if (job->stop->load()) {
        outcome.ending = PassOutcome::stopped;
    } else {
        PassRunner::Prepare(job->pass);
        SignalProgress progress(*this, m_post->progress, job->stop);
        outcome = m_watch.RunPass(m_runner, job->pass.request, &progress);
    }
    m_post->finished.Put(m_runner.Finish(std::move(job->pass), std::move(outcome)));
    emit PassFinished();
}
