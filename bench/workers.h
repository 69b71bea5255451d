// The measuring workers that the driver starts as processes of their own.
#pragma once

#include <string>

namespace qmbench {

// Runs worker mode with its arguments; -1 when there is no such mode.
int RunWorker(const std::string& mode, int argc, char** argv);

}  // namespace qmbench
