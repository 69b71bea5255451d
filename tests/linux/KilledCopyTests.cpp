// A collector killed in the middle of a copy: the destination holds the old
// copy whole, or nothing, never a short one; what is left is a temporary
// file that the next run clears away as it makes the copy whole.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "CollectProcess.h"
#include "CollectorFixture.h"
#include "FileCopy.h"

namespace {

using fixture::CollectorTree;

constexpr off_t kSourceSize = 256LL << 20;

// The size of a temporary copy in directory, or -1 when there is none.
off_t TemporaryCopySize(const std::string& directory, std::string* pName = nullptr) {
    off_t size = -1;
    DIR* dir = opendir(directory.c_str());
    while (dir != nullptr) {
        dirent* d = readdir(dir);
        if (d == nullptr) break;
        struct stat st;
        if (IsTemporaryCopyName(d->d_name) && stat((directory + "/" + d->d_name).c_str(), &st) == 0) {
            size = st.st_size;
            if (pName) *pName = d->d_name;
        }
    }
    if (dir) closedir(dir);
    return size;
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

TEST(KilledCopy, LeavesTheOldCopyOrNoneAndTheNextRunMakesItWhole) {
    CollectorTree t;
    const std::string source = t.Write("big.bin", "");
    WriteNumberedSource(source);
    const std::string since = "--since=@" + std::to_string(std::time(nullptr) - 100);
    const std::string destination = t.InResult("big.bin");

    for (const bool bOldCopy : {true, false}) {
        SCOPED_TRACE(bOldCopy ? "over an old copy" : "with no copy yet");
        unlink(destination.c_str());
        if (bOldCopy) fixture::WriteFile(destination, "the old copy");

        {
            fixture::CollectProcess collect({"--once", since, t.target, t.result});
            // Killed once the copy is under way, and before it is whole.
            off_t seen = -1;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((seen = TemporaryCopySize(t.result)) <= 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            collect.Signal(SIGKILL);
            ASSERT_GT(seen, 0) << "the copy was never seen under way";
            ASSERT_LT(seen, kSourceSize) << "the copy was whole before it could be killed";
            collect.WaitForExit();
        }
        ASSERT_GT(TemporaryCopySize(t.result), 0) << "a temporary copy is left";
        if (bOldCopy) {
            EXPECT_EQ(fixture::ReadFile(destination), "the old copy");
        } else {
            EXPECT_EQ(access(destination.c_str(), F_OK), -1);
        }

        const fixture::CollectRun again = fixture::RunCollect({"--once", since, t.target, t.result});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(TemporaryCopySize(t.result), -1) << "the abandoned copy is cleared";
        EXPECT_TRUE(SameBytes(source, destination));
    }
}

}  // namespace
