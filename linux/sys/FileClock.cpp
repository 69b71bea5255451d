#include "FileClock.h"

#include <time.h>

#include "FileState.h"

int64_t FileTimeNow() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}
