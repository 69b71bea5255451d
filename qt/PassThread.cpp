#include "PassThread.h"

#include "Texts.h"

namespace {

// The pass's progress calls, turned into the thread's signals. Every call
// comes on the pass's thread.
class CSignalProgress : public PassProgress {
public:
    explicit CSignalProgress(CPassThread& thread) : m_thread(thread) {}

    void OnListed(int count, uint64_t) override { emit m_thread.Listed(count); }
    void OnFileStarted(const std::string& source) override { emit m_thread.FileStarted(BareName(source)); }
    void OnFileCopied(const std::string&, const std::string& name, uint64_t bytes) override {
        emit m_thread.FileCopied(FromPath(name), static_cast<qint64>(bytes));
    }
    bool IsStopRequested() override { return m_thread.IsStopRequested(); }

private:
    CPassThread& m_thread;
};

}  // namespace

CPassThread::CPassThread(LinuxWatch& watch, QObject* pParent) : QThread(pParent), m_watch(watch) {
    qRegisterMetaType<PassOutcome>();
    setObjectName(QStringLiteral("collection pass"));
}

CPassThread::~CPassThread() {
    RequestStop();
    wait();
}

void CPassThread::Start(const PassRequest& request) {
    wait();  // a pass that has sent its outcome may still be returning
    m_request = request;
    m_bStopRequested.store(false);
    start();
}

void CPassThread::run() {
    CSignalProgress progress(*this);
    const PassOutcome outcome = m_watch.RunPass(m_request, &progress);
    emit Finished(outcome);
}
