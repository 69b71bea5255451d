// The clock that file times come from, and the moment a process began on
// it: what is written after a process was started is never stamped before
// that moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CollectorFixture.h"
#include "FileClock.h"

namespace {

TEST(FileClock, AProcessBeganWhenItWasForkedToATickAndNeverLater) {
    const int64_t tick = fixture::kSecond / sysconf(_SC_CLK_TCK);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int64_t beforeFork = FileTimeNow();
    const pid_t child = fork();
    if (child == 0) {
        const int64_t started = ProcessStartFileTime();
        _exit(write(pipeFds[1], &started, sizeof started) == sizeof started ? 0 : 1);
    }
    const int64_t afterFork = FileTimeNow();
    int64_t started = 0;
    ASSERT_EQ(read(pipeFds[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_LE(started, afterFork);
    // Two ticks: one of the kernel's rounding, one of our own margin.
    EXPECT_GE(started, beforeFork - 2 * tick - 5 * 1000000);
    // A file written now, in this process started long before, is later.
    const fixture::TempTree tree;
    fixture::WriteFile(tree.Path("now"), "now");
    EXPECT_GE(fixture::ModifiedNs(tree.Path("now")), ProcessStartFileTime());
}

}  // namespace
