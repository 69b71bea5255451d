// The clock that file times come from, and the moment a process began on
// it: what is written after a process was started is never stamped before
// that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileClock.h"
#include "SysFixture.h"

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

// What a child writes the moment it is forked is stamped no earlier than
// the start it then reads for itself: the start is taken a tick early, for
// the kernel keeps it in whole ticks and stamps file times from a clock
// that lags by up to a tick. Many children, for a write in the same tick
// as its fork is what shows a start taken too late.
TEST(FileClock, WhatAChildWritesAtOnceIsStampedNoEarlierThanItsStart) {
    const fixture::TempTree tree;
    constexpr int kChildren = 300;
    for (int i = 0; i < kChildren; ++i) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const std::string path = tree.Path("child" + std::to_string(i));
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 || write(fd, "x", 1) != 1) _exit(1);
            close(fd);
            const int64_t started = ProcessStartFileTime();
            _exit(write(pipeFds[1], &started, sizeof started) == sizeof started ? 0 : 1);
        }
        close(pipeFds[1]);
        int64_t started = 0;
        const ssize_t got = read(pipeFds[0], &started, sizeof started);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof started));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const int64_t written = fixture::ModifiedNs(path);
        ASSERT_GE(written, started) << "child " << i << ": written " << written << ", started " << started;
    }
}

}  // namespace
