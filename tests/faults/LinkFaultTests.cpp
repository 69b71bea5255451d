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

class LinkFaults : public Faults {
protected:
    LinkFaults() {
        fixture::MakeDir(outside);
        fixture::WriteFile(outside + "/secret", "from outside the tree");
    }
    std::string outside = tree.Path("outside");
};

TEST_F(LinkFaults, ALinkToAFileOutsideTheTreeIsNotCopied) {
    Arm();
    ASSERT_EQ(symlink((outside + "/secret").c_str(), InTarget("secret").c_str()), 0);
    Write("own");
    EXPECT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_FALSE(fixture::Exists(InResult("secret")));
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

// Between the listing and the copies, the directory holding a listed file
// is moved away and a link to outside put in its place, with a file of the
// same name behind it: the copy is opened below the held root without
// links, so the file is passed over, and comes with the next pass from
// where it went.
TEST_F(LinkFaults, ADirectorySwappedForALinkAfterTheScanLeadsNowhere) {
    fixture::MakeDir(InTarget("sub"));
    Arm();
    fixture::WriteFile(outside + "/report", "from outside the tree");
    Write("sub/report");
    bool swapped = false;
    watch->AfterListing([&] {
        swapped = rename(InTarget("sub").c_str(), InTarget("sub.moved").c_str()) == 0 &&
                  symlink(outside.c_str(), InTarget("sub").c_str()) == 0;
    });
    ASSERT_TRUE(TickOnce());
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(fixture::Exists(InResult("report")));
    EXPECT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_EQ(fixture::ReadFile(InResult("report")), "report");
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

// A link in the result directory that points nowhere yet, named like a file
// of the tree: following it would create that file outside the result. It
// is kept as it is, without a word, as a pass keeps any destination it
// cannot open.
TEST_F(LinkFaults, ADanglingLinkInTheResultIsPassedOver) {
    ASSERT_EQ(symlink((outside + "/planted").c_str(), InResult("planted").c_str()), 0);
    Arm();
    Write("other");
    fixture::WriteFile(InTarget("planted"), "planted");
    EXPECT_TRUE(TickUntilAllCollected());
    ASSERT_TRUE(TickUntilQuiet());
    EXPECT_FALSE(fixture::Exists(outside + "/planted"));
    struct stat st;
    ASSERT_EQ(lstat(InResult("planted").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReportCount(), 0);
    Settle();
}

}  // namespace
