// The watch's tick: a repeating timer with this identifier and period, whose
// every tick polls the change notification for at most the poll's wait.
#pragma once

#include "AfxTypes.h"

constexpr UINT WATCH_TIMER_ID = 0x1000;
constexpr UINT WATCH_TIMER_PERIOD = 1000;  // milliseconds
constexpr DWORD WATCH_POLL_WAIT = 1;       // milliseconds
