// The measuring worker of the state that --state keeps.
#pragma once

#include <string>

namespace qmbench {

// Runs the state worker mode with its arguments; -1 when there is no such
// mode.
int RunStateWorker(const std::string& mode, int argc, char** argv);

}  // namespace qmbench
