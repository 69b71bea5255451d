// The current time from the system clock's file time, not from the C run
// time's time(): in the 32-bit run time that is a 32-bit count.
#include "CTime.h"
#include "FileTimes.h"

CTime CTime::GetCurrentTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return CTime(FileTimeToSeconds(now));
}
