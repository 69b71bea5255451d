/*
 * Collects one row per finished case in memory and prints the rows with totals once the tests have
 * run. FaultCase::TearDown hands its outcome to Record, which appends to the list behind Rows, and
 * PrintTable reads that list from googletest's global tear-down.
 */
#include "FaultTable.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace faults {

namespace {

struct Row {
    std::string program;
    std::string name;
    bool survived;
    int expected;
    int collected;
};

std::vector<Row>& Rows() {
    // Built on the first call, so it is ready even if used during static initialization.
    static std::vector<Row> rows;
    return rows;
}

class PrintTable : public ::testing::Environment {
public:
    void TearDown() override {
        // Grouped by program, in the order each first recorded a row.
        std::vector<std::string> programs;
        for (const Row& row : Rows())
            if (std::find(programs.begin(), programs.end(), row.program) == programs.end())
                programs.push_back(row.program);
        int survived = 0, lost = 0;
        for (const std::string& program : programs) {
            std::printf("\nfaults of %s\n", program.c_str());
            std::printf("%-56s %-9s %9s %9s %6s\n", "fault", "survived", "expected", "collected", "lost");
            for (const Row& row : Rows()) {
                if (row.program != program) continue;
                // A surplus counts as zero, so it cannot offset another row's loss: 5 expected and
                // 3 collected gives 2, 3 and 5 gives 0.
                int rowLost = row.expected > row.collected ? row.expected - row.collected : 0;
                std::printf("%-56s %-9s %9d %9d %6d\n", row.name.c_str(), row.survived ? "yes" : "NO", row.expected,
                            row.collected, rowLost);
                survived += row.survived;
                lost += rowLost;
            }
        }
        std::printf("faults tried: %zu, survived: %d, files lost: %d\n\n", Rows().size(), survived, lost);
    }
};

// Registered before main runs; googletest owns the object and deletes it.
const auto* const kTable = ::testing::AddGlobalTestEnvironment(new PrintTable);

}  // namespace

void Record(const std::string& program, const std::string& name, bool survived, int expected, int collected) {
    Rows().push_back({program, name, survived, expected, collected});
}

// An override in a derived case must call this, or the case gets no row.
void FaultCase::TearDown() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Record(Program(), info->name(), !HasFailure(), expected, collected);
}

}  // namespace faults
