// The notifiers are made anew for each tree watch, and let go of while a
// pass holds its tree watch: a notifier is tied to a descriptor's number,
// which a later tree watch may be given again.
#include "WindowWatch.h"

#include <QSocketNotifier>
#include <chrono>
#include <climits>

CWindowWatch::CWindowWatch(int64_t referenceTime) : PassScheduler(referenceTime) {
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, [this] {
        Poll(Clock::now());
        emit Woken();
    });
}

CWindowWatch::~CWindowWatch() = default;

void CWindowWatch::Start(std::unique_ptr<TreeWatch> tree) {
    StartWatchWith(std::move(tree), Clock::now());
    m_running = true;
    WaitForNext(true);
}

void CWindowWatch::Stop() {
    m_running = false;
    m_wake.stop();
    StopWatch();
    Listen();
}

void CWindowWatch::WaitForNext(bool passesMayStart) {
    Listen();
    const Clock::time_point wake = passesMayStart && m_running ? NextWake() : Clock::time_point::max();
    if (wake == Clock::time_point::max()) {
        m_wake.stop();
        return;
    }
    const Clock::time_point now = Clock::now();
    const auto left = wake <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    m_wake.start(static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
}

// One notifier for each descriptor the scheduler has now.
void CWindowWatch::Listen() {
    const int events = m_running ? EventDescriptor() : -1;
    const int mounts = m_running ? MountsDescriptor() : -1;
    auto follow = [this](QSocketNotifier*& notifier, int fd, QSocketNotifier::Type type, bool isMounts) {
        if (notifier && notifier->socket() == fd) return;
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
        if (fd < 0) return;
        notifier = new QSocketNotifier(fd, type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, isMounts] { OnDescriptor(isMounts); });
    };
    follow(m_events, events, QSocketNotifier::Read, false);
    follow(m_mounts, mounts, QSocketNotifier::Exception, true);
}

void CWindowWatch::OnDescriptor(bool mounts) {
    Poll(Clock::now(), mounts);
    emit Woken();
}
