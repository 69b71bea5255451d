// Windows file times (100 ns units since 1601-01-01 UTC) as whole seconds
// since 1970, the fraction dropped. 64 bits all the way: the 32-bit time
// functions of the i686 run time would stop in January 2038.
#pragma once

#include <cstdint>

#include "AfxTypes.h"

inline int64_t FileTimeToSeconds(const FILETIME& ft) {
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
}
