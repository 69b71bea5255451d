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
