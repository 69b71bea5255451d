// The measuring workers of the Linux collector.
#pragma once

#include <string>

namespace qmbench {

// Runs a collector worker mode with its arguments; -1 when there is no such
// mode.
int RunCollectorWorker(const std::string& mode, int argc, char** argv);

}  // namespace qmbench
