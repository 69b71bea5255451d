// quillmere-collect killed in the middle of a copy: the destination holds
// the old copy whole, or nothing, never a short one. Where the result's
// file system makes files without a name, nothing is left; elsewhere (here
// a FUSE mirror) a temporary file is, which the next run clears away as it
// makes the copy whole.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CollectProcess.h"
#include "CollectorFixture.h"
#include "TemporaryFile.h"
#include "TestMounts.h"

namespace {

using fixture::CollectorTree;

constexpr off_t kSourceSize = 256LL << 20;

// The size of a temporary copy in directory, or -1 when there is none.
off_t TemporaryCopySize(const std::string& directory) {
    off_t size = -1;
    for (const std::string& name : fixture::ListNames(directory)) {
        struct stat st;
        if (IsTemporaryFileName(name.c_str()) && stat((directory + "/" + name).c_str(), &st) == 0) size = st.st_size;
    }
    return size;
}

// The size of the file without a name that process pid writes in
// directory, or -1 when it holds none.
off_t UnnamedCopySize(pid_t pid, const std::string& directory) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : fixture::ListNames(fds)) {
        char target[4096] = {};
        if (readlink((fds + "/" + fd).c_str(), target, sizeof target - 1) < 0) continue;
        const std::string link = target;
        if (link.rfind(directory + "/", 0) != 0 || link.find(" (deleted)") == std::string::npos) continue;
        struct stat st;
        if (stat((fds + "/" + fd).c_str(), &st) == 0) return st.st_size;
    }
    return -1;
}

// A source that no copy could take for another: every 4 KiB block names
// its own number.
void WriteNumberedSource(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string chunk(1 << 20, '\0');
    for (off_t at = 0; at < kSourceSize; at += static_cast<off_t>(chunk.size())) {
        for (size_t block = 0; block < chunk.size(); block += 4096)
            std::snprintf(&chunk[block], 32, "block %lld", static_cast<long long>((at + block) / 4096));
        ASSERT_EQ(pwrite(fd, chunk.data(), chunk.size(), at), static_cast<ssize_t>(chunk.size()));
    }
    close(fd);
}

bool SameBytes(const std::string& a, const std::string& b) {
    const int fa = open(a.c_str(), O_RDONLY), fb = open(b.c_str(), O_RDONLY);
    bool same = fa >= 0 && fb >= 0;
    std::string x(1 << 20, '\0'), y(1 << 20, '\0');
    while (same) {
        const ssize_t na = read(fa, &x[0], x.size()), nb = read(fb, &y[0], y.size());
        same = na == nb && na >= 0 && x.compare(0, static_cast<size_t>(na), y, 0, static_cast<size_t>(nb)) == 0;
        if (na <= 0) break;
    }
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    return same;
}

// Whether every thread of pid is stopped, or pid has ended.
bool IsStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const std::vector<std::string> threads = fixture::ListNames(tasks);
    for (const std::string& thread : threads) {
        char text[512];
        const int fd = open((tasks + "/" + thread + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? read(fd, text, sizeof text) : -1;
        if (fd >= 0) close(fd);
        if (n <= 0) continue;  // gone meanwhile
        const std::string stat(text, static_cast<size_t>(n));
        const size_t end = stat.rfind(')');
        if (end == std::string::npos || end + 2 >= stat.size()) continue;
        const char state = stat[end + 2];
        if (state != 'T' && state != 'Z' && state != 'X') return false;
    }
    return true;
}

// The size of the copy (copySize, -1 while there is none) once it is more
// than nothing, or the last size seen when the deadline passes. The copy
// is looked at only while the command is stopped, and between the looks
// the command runs at the lowest priority (it is started so), so that
// however busy the machine is, it cannot copy from the start to the end
// while no one looks. On a machine that other work keeps busy the command
// gets a sliver of a core at that priority, and with the looks in between
// its start alone can take many seconds: the deadline is only there for a
// copy that never begins.
off_t SizeOnceUnderWay(fixture::CollectProcess& collect, const std::function<off_t()>& copySize) {
    off_t seen = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (std::chrono::steady_clock::now() < deadline) {
        collect.Signal(SIGSTOP);
        while (!IsStopped(collect.Pid()) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        seen = copySize();
        if (seen > 0) break;
        collect.Signal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return seen;
}

class KilledCopy : public ::testing::TestWithParam<bool> {};

TEST_P(KilledCopy, LeavesTheOldCopyOrNoneAndTheNextRunMakesItWhole) {
    const bool named = GetParam();
    CollectorTree t;
    const std::string source = t.Write("big.bin", "");
    WriteNumberedSource(source);
    const std::string since = "--since=@" + std::to_string(std::time(nullptr) - 100);
    std::unique_ptr<fixture::FuseMirror> mirror;
    std::string result = t.result;
    if (named) {
        // FUSE makes no file without a name: the copy is written under a
        // temporary one.
        mirror = std::make_unique<fixture::FuseMirror>(t.result, t.tree.Path("mirror"));
        result = mirror->Path();
    }
    const std::string destination = result + "/big.bin";

    for (const bool oldCopy : {true, false}) {
        SCOPED_TRACE(oldCopy ? "over an old copy" : "with no copy yet");
        unlink(destination.c_str());
        if (oldCopy) fixture::WriteFile(destination, "the old copy");

        {
            fixture::ProcessSetup setup;
            setup.niceness = 19;
            fixture::CollectProcess collect({"--once", since, t.target, result}, setup);
            // Killed once the copy is under way, and before it is whole.
            const off_t seen = SizeOnceUnderWay(
                collect, [&] { return named ? TemporaryCopySize(result) : UnnamedCopySize(collect.Pid(), result); });
            collect.Signal(SIGKILL);
            ASSERT_GT(seen, 0) << "the copy was never seen under way";
            ASSERT_LT(seen, kSourceSize) << "the copy was whole before it could be killed";
            collect.WaitForExit();
        }
        if (named) {
            ASSERT_GT(TemporaryCopySize(result), 0) << "a temporary copy is left";
        } else {
            EXPECT_EQ(TemporaryCopySize(result), -1) << "nothing is left";
        }
        if (oldCopy) {
            EXPECT_EQ(fixture::ReadFile(destination), "the old copy");
        } else {
            EXPECT_EQ(access(destination.c_str(), F_OK), -1);
        }

        const fixture::CollectRun again = fixture::RunCollect({"--once", since, t.target, result});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(TemporaryCopySize(result), -1) << "the abandoned copy is cleared";
        EXPECT_TRUE(SameBytes(source, destination));
    }
}

INSTANTIATE_TEST_SUITE_P(, KilledCopy, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderATemporaryName" : "WithoutAName";
});

}  // namespace
