// The driver that runs every measurement and prints the table.
#pragma once

namespace qmbench {

// report FIXTURES WORKDIR [--quick]; non-zero when a goal was not met.
int RunDriver(int argc, char** argv);

}  // namespace qmbench
