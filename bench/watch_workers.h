// The measuring workers of the Linux programs' watch on the large trees: a
// watch woken as the command line is woken, its arm and first walk, and the
// index's walk alone.
#pragma once

#include <string>

namespace qmbench {

// Runs a watch worker mode with its arguments; -1 when there is no such
// mode.
int RunWatchWorker(const std::string& mode, int argc, char** argv);

}  // namespace qmbench
