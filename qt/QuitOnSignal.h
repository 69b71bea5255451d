// SIGINT, SIGTERM and SIGHUP close the window as its close button would, so
// a pass that runs then stops soon instead of leaving a copy half-written.
// The handlers are the framework's stop signals (an ignored SIGHUP, as
// under nohup, stays ignored); their wake descriptor is watched by the event
// loop, so everything else happens on the window's thread.
#pragma once

#include <QObject>
#include <functional>

#include "StopSignals.h"

class QSocketNotifier;

class QuitOnSignal : public QObject {
public:
    // Installs the handlers until this object goes, with parent (the window
    // it closes); onSignal runs on the calling thread's event loop.
    QuitOnSignal(QObject* parent, std::function<void()> onSignal);
    ~QuitOnSignal() override;

private:
    StopSignals m_stop;
    QSocketNotifier* m_notifier;  // a child of this object
    std::function<void()> m_onSignal;
};
