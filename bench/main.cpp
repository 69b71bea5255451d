// qm_bench report FIXTURES WORKDIR [--quick] prints the table; the other
// modes are the workers that the report starts, one process per measurement.
#include <cstdio>
#include <string>

#include "collector_workers.h"
#include "driver.h"
#include "state_workers.h"
#include "watch_workers.h"
#include "workers.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm_bench report FIXTURES WORKDIR [--quick]\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "report") return qmbench::RunDriver(argc - 2, argv + 2);
    int result = qmbench::RunWorker(mode, argc - 2, argv + 2);
    if (result == -1) result = qmbench::RunCollectorWorker(mode, argc - 2, argv + 2);
    if (result == -1) result = qmbench::RunWatchWorker(mode, argc - 2, argv + 2);
    if (result == -1) result = qmbench::RunStateWorker(mode, argc - 2, argv + 2);
    if (result == -1) std::fprintf(stderr, "qm_bench: no mode '%s'\n", mode.c_str());
    return result == -1 ? 2 : result;
}
