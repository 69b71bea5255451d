/*
 * Checks that two hard-linked names in different directories both keep their copies current,
 * whichever of the names the shared content is rewritten through.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include "CollectorFixture.h"
#include "LinuxWatch.h"
TEST(Scratch, HardLink) {
    fixture::CollectorTree t;
    LinuxWatch w(t.since);
    t.Write("d1/report", "one");
    t.Write("d0/e/x", "x");
    ASSERT_TRUE(w.ProposeTargetDirectory(t.target));
    ASSERT_TRUE(w.ProposeResultDirectory(t.result));
    w.RestartWatch();
    // Runs a pass whatever IsPassDue answers, then hands its outcome to PassEnded before the next
    // one.
    auto pass = [&] { w.IsPassDue(); auto r = w.MakePassRequest(); auto o = w.RunPass(r, nullptr); w.PassEnded(o); return o; };
    pass();
    ASSERT_EQ(link((t.target + "/d1/report").c_str(), (t.target + "/d0/e/c.bin").c_str()), 0);
    pass();
    EXPECT_EQ(t.Copy("c.bin"), "one");
    // Both names share one inode, so this write must also reach the copy of report.
    fixture::WriteFile(t.target + "/d0/e/c.bin", "rewritten through c");
    pass();
    EXPECT_EQ(t.Copy("report"), "rewritten through c");
    fixture::WriteFile(t.target + "/d1/report", "rewritten through report");
    pass();
    EXPECT_EQ(t.Copy("c.bin"), "rewritten through report");
}
