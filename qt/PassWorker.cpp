/*
 * Runs an engine pass on a second thread and turns what happens there into one PassOutcome. Start
 * queues Run to the worker; while CollectChanges runs, CSignalProgress fills the outcome and emits
 * the progress signals. Run then emits Finished, which CPassThread passes on after clearing its
 * running flag.
 */
#include "PassWorker.h"

#include <new>

#include "CException.h"
#include "Texts.h"
#include "WatchEngine.h"

namespace {

// The engine's progress calls, turned into the worker's signals and counted
// for the outcome. Every call comes on the worker's thread.
class CSignalProgress : public CCopyProgress {
public:
    CSignalProgress(CPassWorker& worker, PassOutcome& outcome) : m_worker(worker), m_outcome(outcome) {}

    void OnListed(int nCount) override {
        // Set even for a count of 0, so an empty list differs from a pass that ended before
        // listing.
        m_outcome.bResultFound = true;
        m_outcome.nListed = nCount;
        emit m_worker.Listed(nCount);
    }
    void OnFileStarted(const CString& source) override { emit m_worker.FileStarted(BareName(source)); }
    void OnFileCopied(const CString& name, uint32_t nBytes) override {
        ++m_outcome.nCopied;
        m_outcome.nBytes += nBytes;
        emit m_worker.FileCopied(FromPath(name), nBytes);
    }
    bool IsStopRequested() override {
        if (!m_worker.IsStopRequested()) return false;
        // Recorded only when the engine asks: a request that comes after its last question leaves
        // the pass completed.
        m_outcome.kind = PassOutcome::stopped;
        return true;
    }

private:
    CPassWorker& m_worker;
    PassOutcome& m_outcome;
};

}  // namespace

CPassWorker::CPassWorker(CWatchEngine& engine) : m_engine(engine) {}

void CPassWorker::Run(const CString& strTarget, const CString& strResult, const CTime& timeSince) {
    PassOutcome outcome;
    CSignalProgress progress(*this, outcome);
    // The counts survive an error: with 5 files listed and a file error after 2 copies, the
    // outcome holds fileError, nListed 5 and nCopied 2.
    try {
        m_engine.CollectChanges(strTarget, strResult, timeSince, &progress);
    } catch (const CFileException& e) {
        outcome.kind = PassOutcome::fileError;
        outcome.strError = FromText(e.GetErrorMessage());
    } catch (const CMemoryException& e) {
        outcome.kind = PassOutcome::memoryError;
        outcome.strError = FromText(e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        outcome.kind = PassOutcome::memoryError;
        outcome.strError = FromText(CMemoryException().GetErrorMessage());
    }
    emit Finished(outcome);
}

CPassThread::CPassThread(CWatchEngine& engine, QObject* parent) : QObject(parent), m_pWorker(new CPassWorker(engine)) {
    qRegisterMetaType<PassOutcome>();
    m_thread.setObjectName(QStringLiteral("collection pass"));
    // The worker was made without a parent, since Qt refuses to move an object that has one.
    m_pWorker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_pWorker, &QObject::deleteLater);
    // With this as context the lambda runs on this object's thread, so m_bRunning needs no lock.
    connect(m_pWorker, &CPassWorker::Finished, this, [this](const PassOutcome& outcome) {
        m_bRunning = false;
        emit Finished(outcome);
    });
    m_thread.start();
}

CPassThread::~CPassThread() {
    // Quitting only takes effect once Run has returned to the event loop, so the stop request
    // comes first to shorten the wait.
    m_pWorker->RequestStop();
    m_thread.quit();
    m_thread.wait();
}

void CPassThread::Start(const CString& strTarget, const CString& strResult, const CTime& timeSince) {
    m_bRunning = true;
    // Cleared before the call is queued: clearing inside Run would lose a stop requested in
    // between.
    m_pWorker->ClearStop();
    QMetaObject::invokeMethod(
        m_pWorker,
        [worker = m_pWorker, strTarget, strResult, timeSince] { worker->Run(strTarget, strResult, timeSince); },
        Qt::QueuedConnection);
}
