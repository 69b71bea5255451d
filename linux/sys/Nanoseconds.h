// Times as the Linux programs hold them: nanoseconds, since 1970 for the
// clock of file times or since boot for the monotonic clock.
#pragma once

#include <time.h>

#include <cstdint>

inline constexpr int64_t kSecond = 1000000000;

inline int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * kSecond + t.tv_nsec; }

// The whole second a time falls in, rounded down also before 1970.
inline constexpr int64_t SecondOf(int64_t time) { return time / kSecond - (time % kSecond < 0 ? 1 : 0); }
