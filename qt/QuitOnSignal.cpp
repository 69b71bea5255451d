#include "QuitOnSignal.h"

#include <QSocketNotifier>

CQuitOnSignal::CQuitOnSignal(QObject* parent, std::function<void()> onSignal)
    : QObject(parent),
      m_pNotifier(new QSocketNotifier(m_stop.WakeDescriptor(), QSocketNotifier::Read, this)),
      m_onSignal(std::move(onSignal)) {
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        m_stop.DrainWakeups();
        m_onSignal();
    });
}

// The notifier goes before the descriptor it watches is closed.
CQuitOnSignal::~CQuitOnSignal() { delete m_pNotifier; }
