// The clock the kernel stamps file times from.
#pragma once

#include <cstdint>

// The time, in nanoseconds since 1970, that a change made now would be
// stamped with at the earliest: file times come from the kernel's coarse
// clock, which moves in ticks of a few milliseconds and lags the fine one
// by up to a tick, so a change made after this call is never stamped
// earlier than what it returns, and two changes within one tick may carry
// the same time.
int64_t FileTimeNow();
// Nanoseconds until FileTimeNow() next moves on (at most one of its ticks):
// a file changed before now carries an earlier time than it says then.
int64_t FileClockTickLeft();

// The moment this process began, when it was forked, as FileTimeNow would
// have said it then at the earliest: a write made by anything started after
// this process (the build a shell starts after it) is never stamped
// earlier. Where the system does not tell, FileTimeNow().
int64_t ProcessStartFileTime();
