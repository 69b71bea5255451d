// Started on the wine desktop by scripts/test-ui, where no terminal listens:
// the report goes to the file named by QM_E2E_LOG, and a last line there says
// the run is over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("QM_E2E_LOG");
    if (log != nullptr && *log) {
        if (!std::freopen(log, "w", stdout)) return 2;
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::printf("QM_E2E_DONE %d\n", rc);
    std::fflush(stdout);
    return rc;
}
