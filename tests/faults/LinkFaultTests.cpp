// Links in and around the watched tree. None of them may bring content from
// outside the tree into the result, nor make a pass write outside the result
// directory; the tree's own files are still collected.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FaultFixture.h"

namespace {

using faults::Faults;
using fixture::Join;

class LinkFaults : public Faults {
protected:
    void SetUp() override {
        fixture::MakeDir(outside);
        fixture::WriteFile(Join(outside, "secret"), "from outside the tree");
    }
    std::string outside = tree.Path("outside");
};

TEST_F(LinkFaults, ALinkToAFileOutsideTheTreeIsNotCopied) {
    Arm();
    ASSERT_EQ(symlink(Join(outside, "secret").c_str(), InTarget("secret").c_str()), 0);
    Write("own");
    EXPECT_TRUE(TickUntilAllCollected());
    EXPECT_FALSE(fixture::Exists(Join(result, "secret")));
    Settle();
}

// Between the scan and the copy, the directory holding a listed file is
// moved away and a link to outside put in its place, with a file of the same
// name behind it.
TEST_F(LinkFaults, ADirectorySwappedForALinkAfterTheScanLeadsNowhere) {
    fixture::MakeDir(InTarget("sub"));
    Arm();
    fixture::WriteFile(Join(outside, "report"), "from outside the tree");
    Write("sub/report");
    bool swapped = false;
    engine.afterScan = [&](CStringList&) {
        swapped = rename(InTarget("sub").c_str(), InTarget("sub.moved").c_str()) == 0 &&
                  symlink(outside.c_str(), InTarget("sub").c_str()) == 0;
    };
    EXPECT_TRUE(fixture::WaitUntil([&] { return swapped; }, [&] { engine.Tick(); }));
    if (fixture::Exists(Join(result, "report"))) {
        EXPECT_EQ(fixture::ReadFile(Join(result, "report")), "report");
    }
    // The file itself, where it went, comes with the next pass.
    EXPECT_TRUE(TickUntilAllCollected());
    Settle();
}

// A link in the result directory that points nowhere yet, named like a file
// of the tree: following it would create that file outside the result.
TEST_F(LinkFaults, ADanglingLinkInTheResultIsPassedOver) {
    ASSERT_EQ(symlink(Join(outside, "planted").c_str(), Join(result, "planted").c_str()), 0);
    Arm();
    Write("other");
    fixture::WriteFile(InTarget("planted"), "planted");
    EXPECT_TRUE(TickUntilAllCollected());
    engine.Tick();
    EXPECT_FALSE(fixture::Exists(Join(outside, "planted")));
    EXPECT_EQ(reports, 0);  // passed over silently, like any destination that cannot be opened
    Settle();
}

}  // namespace
