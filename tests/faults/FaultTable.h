// Each fault case records whether the program kept working and how many
// files that it could still collect it failed to collect; the table is
// printed when the suite ends, its rows under the program whose rules they
// hold.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace faults {

void Record(const std::string& program, const std::string& name, bool survived, int expected, int collected);

// A case whose TearDown records it. The case sets expected (files it could
// still collect) and collected (files found in the result afterwards).
class FaultCase : public ::testing::Test {
protected:
    void TearDown() override;
    // The program whose rules the case holds the code to: its row's heading.
    virtual const char* Program() const = 0;
    int expected = 0;
    int collected = 0;
};

}  // namespace faults
