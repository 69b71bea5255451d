/*
 * Reads the realtime clock in whole seconds, dropping the nanosecond part.
 */
#include <time.h>

#include "CTime.h"

CTime CTime::GetCurrentTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return CTime(static_cast<int64_t>(now.tv_sec));
}
