// The measuring workers that the driver starts as processes of their own.
#pragma once

#include <string>

namespace qmbench {

// Runs worker mode with its arguments; -1 when there is no such mode.
int RunWorker(const std::string& mode, int argc, char** argv);

// Kibibytes of a /proc/self/status line such as VmHWM or VmRSS.
long StatusKiB(const char* key);
// Makes VmHWM start again from the present resident size, so the high-water
// mark read afterwards belongs to what ran in between.
void ResetPeak();

}  // namespace qmbench
