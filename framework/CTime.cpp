/*
 * Takes the present time from std::time, in whole seconds.
 */
#include "CTime.h"

#include <ctime>

CTime CTime::GetCurrentTime() { return CTime(static_cast<int64_t>(std::time(nullptr))); }
