#include "QuitOnSignal.h"

#include <QSocketNotifier>

QuitOnSignal::QuitOnSignal(QObject* parent, std::function<void()> onSignal)
    : QObject(parent),
      m_notifier(new QSocketNotifier(m_stop.WakeDescriptor(), QSocketNotifier::Read, this)),
      m_onSignal(std::move(onSignal)) {
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        m_stop.DrainWakeups();
        m_onSignal();
    });
}

// The notifier goes before the descriptor it watches is closed.
QuitOnSignal::~QuitOnSignal() { delete m_notifier; }
