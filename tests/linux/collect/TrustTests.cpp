// When a copy is trusted to hold its source, so that it is not made again,
// where no event reports: only when the source changed at least a poll
// interval before the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "FileState.h"

namespace {

using fixture::CollectorTree;

// Without events (a tree whose watch was refused), a copy of a file that
// changed within the settle time before it is not trusted; one of a file
// changed long before is.
TEST(Trust, WhereNoEventReportsAChangeTooCloseBeforeTheCopyIsNotTrusted) {
    CollectorTree t;
    t.Write("recent.txt", "changed just now");
    const std::string old = t.Write("settled.txt", "changed long ago");
    fixture::SetWriteTimeNs(old, t.since + fixture::kSecond);
    // The change time cannot be set back; a file changed long ago is
    // made so by waiting for the settle time to pass. Waited on from the
    // file's own change time: the kernel may stamp it from a finer clock
    // than the one a pass reads, up to a tick ahead.
    PassRequest request = t.Request();
    request.unwatched = {""};
    request.unwatchedSettle = 200 * 1000000;
    struct stat st;
    ASSERT_EQ(lstat(old.c_str(), &st), 0);
    const int64_t changed = Nanoseconds(st.st_ctim);
    fixture::WaitUntil([&] { return FileTimeNow() > changed + request.unwatchedSettle; }, [] {},
                       std::chrono::seconds(5));
    t.Write("recent.txt", "changed just now, again");
    ASSERT_EQ(t.collector.Run(request).copied, 2);
    const auto& records = t.collector.Records();
    EXPECT_FALSE(records.at("recent.txt").trusted);
    EXPECT_TRUE(records.at("settled.txt").trusted);
    // The untrusted one is made again at its next look; the other is not.
    const PassOutcome again = t.collector.Run(request);
    EXPECT_EQ(again.copied, 1);
    EXPECT_EQ(again.upToDate, 1);
}

}  // namespace
