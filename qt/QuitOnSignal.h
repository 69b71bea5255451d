// SIGINT, SIGTERM and SIGHUP close the window as its close button would, so
// a pass that runs then stops between two files instead of leaving a copy
// half-written. The signal handler only writes a byte into a socket that the
// event loop watches; everything else happens on the window's thread.
#pragma once

#include <functional>

// Installs the handlers; onSignal runs on the calling thread's event loop.
void QuitOnSignal(std::function<void()> onSignal);
