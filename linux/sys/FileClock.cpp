// A process's start is kept in clock ticks since boot (/proc/self/stat,
// field 22): its distance from now on the boot clock, taken from the real
// clock now, gives when it was, to a tick; one tick earlier covers the
// tick's truncation.
#include "FileClock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "FileState.h"

int64_t FileTimeNow() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

int64_t FileClockTickLeft() {
    struct timespec coarse, fine, tick;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &coarse) != 0 || clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0 ||
        clock_gettime(CLOCK_REALTIME, &fine) != 0)
        return 0;
    return std::clamp<int64_t>(Nanoseconds(coarse) + Nanoseconds(tick) - Nanoseconds(fine), 0, Nanoseconds(tick));
}

int64_t ProcessStartFileTime() {
    const int64_t now = FileTimeNow();
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold anything, spaces and ')' too: the
    // fields go on after the last ')'.
    const size_t close = text.rfind(')');
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    struct timespec real, boot;
    if (close == std::string::npos || ticksPerSecond <= 0 || clock_gettime(CLOCK_REALTIME, &real) != 0 ||
        clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return now;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // State is field 3; the start time is field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return now;
    const int64_t second = 1000000000;
    const int64_t tick = second / ticksPerSecond;
    const int64_t started = static_cast<int64_t>(startTicks / ticksPerSecond) * second +
                            static_cast<int64_t>(startTicks % ticksPerSecond) * tick;
    const int64_t elapsed = Nanoseconds(boot) - started;
    if (elapsed < 0) return now;
    return std::min(now, Nanoseconds(real) - elapsed - tick);
}
