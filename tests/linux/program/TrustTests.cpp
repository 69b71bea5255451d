// When a copy is trusted to hold its source, so that it is not made again,
// as the watch's events tell: never when an event for the source came
// after the copy began (a copy made during one long write), never when the
// source's change time or mode differs from the copy's record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "WatchedCollectorTree.h"

namespace {

using WatchedTree = fixture::WatchedCollectorTree<>;

// One write() whose source bytes are half in memory and half behind a page
// that no one has touched yet: the kernel copies the first half into the
// file, then waits on the missing page until the test lets it go on. The
// file's times are stamped when the write begins; the event comes when it
// ends.
class HeldWrite {
public:
    HeldWrite(const std::string& path, size_t size, char fill) : m_size(size), m_fill(fill) {
        m_uffd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
        if (m_uffd < 0) return;
        uffdio_api api{};
        api.api = UFFD_API;
        if (ioctl(m_uffd, UFFDIO_API, &api) != 0) return;
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_buffer = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(m_buffer, fill, size / 2);
        uffdio_register registration{};
        registration.range.start = reinterpret_cast<uintptr_t>(m_buffer) + size / 2;
        registration.range.len = size - size / 2;
        registration.mode = UFFDIO_REGISTER_MODE_MISSING;
        if (ioctl(m_uffd, UFFDIO_REGISTER, &registration) != 0) return;
        m_fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        m_writer = std::thread([this] { m_written = pwrite(m_fd, m_buffer, m_size, 0); });
        m_ready = true;
    }
    ~HeldWrite() {
        Release();
        if (m_writer.joinable()) m_writer.join();
        if (m_fd >= 0) close(m_fd);
        if (m_buffer) munmap(m_buffer, m_size);
        if (m_uffd >= 0) close(m_uffd);
    }
    bool IsReady() const { return m_ready; }
    // Waits until the write is held at its missing page.
    bool WaitUntilHeld() {
        pollfd pfd{m_uffd, POLLIN, 0};
        return poll(&pfd, 1, 10000) == 1;
    }
    // Gives every missing page, so that the write ends.
    void Release() {
        if (!m_ready || m_released) return;
        m_released = true;
        std::vector<char> page(m_page, m_fill);
        for (uintptr_t at = reinterpret_cast<uintptr_t>(m_buffer) + m_size / 2;
             at < reinterpret_cast<uintptr_t>(m_buffer) + m_size; at += m_page) {
            uffdio_copy copy{};
            copy.dst = at & ~(static_cast<uintptr_t>(m_page) - 1);
            copy.src = reinterpret_cast<uintptr_t>(page.data());
            copy.len = m_page;
            ioctl(m_uffd, UFFDIO_COPY, &copy);
        }
        m_writer.join();
    }
    ssize_t Written() const { return m_written; }
    // The writer is done with the file.
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    size_t m_size;
    char m_fill;
    size_t m_page = 4096;
    int m_uffd = -1;
    int m_fd = -1;
    char* m_buffer = nullptr;
    std::thread m_writer;
    ssize_t m_written = -1;
    bool m_ready = false;
    bool m_released = false;
};

TEST(Trust, ACopyMadeDuringOneLongWriteIsMadeAgainOnceTheWriteEnds) {
    WatchedTree t;
    constexpr size_t kSize = 8u << 20;
    const std::string source = t.Write("big.bin", std::string(kSize, 'o'));
    t.Arm();
    t.watch.SetPollInterval(1);
    ASSERT_EQ(t.PassNow().copied, 1);
    EXPECT_EQ(t.Copy("big.bin"), std::string(kSize, 'o'));

    // The same size, new bytes, in one write held halfway.
    HeldWrite write(source, kSize, 'n');
    ASSERT_TRUE(write.IsReady()) << "userfaultfd: " << std::strerror(errno);
    ASSERT_TRUE(write.WaitUntilHeld());
    // No event comes before the write ends: a look at the whole tree (a
    // poll) meanwhile finds the file's new times and copies it.
    ASSERT_TRUE(fixture::WaitUntil([&] { return t.watch.IsPassDue(); }, [] {}, std::chrono::seconds(5)));
    PassOutcome outcome = t.PassNow();
    ASSERT_EQ(outcome.copied, 1) << "the write's start changed the file's times";
    const std::string torn = t.Copy("big.bin");
    EXPECT_EQ(torn.substr(0, kSize / 2), std::string(kSize / 2, 'n'));
    EXPECT_EQ(torn.substr(kSize / 2), std::string(kSize - kSize / 2, 'o')) << "the copy was made in the write";

    write.Release();
    ASSERT_EQ(write.Written(), static_cast<ssize_t>(kSize));
    write.Close();
    // The file's times are those of the copy's source still; the events of
    // the write's end and of its writer's close are what tell.
    outcome = t.PassNow();
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(t.Copy("big.bin"), std::string(kSize, 'n'));
}

// What a record compares: a source made 0600 after its copy gives a 0600
// copy; one rewritten with the same size and its old write time put back
// is copied again, its change time telling.
TEST(Trust, ARecordComparesTheChangeTimeAndTheMode) {
    WatchedTree t;
    const std::string source = t.Write("data.txt", "first content");
    chmod(source.c_str(), 0644);
    t.Arm();
    ASSERT_EQ(t.PassNow().copied, 1);
    EXPECT_EQ(fixture::ModeOf(t.InResult("data.txt")), 0644u);

    chmod(source.c_str(), 0600);
    EXPECT_EQ(t.PassNow().copied, 1);
    EXPECT_EQ(fixture::ModeOf(t.InResult("data.txt")), 0600u);

    const int64_t written = fixture::ModifiedNs(source);
    fixture::WriteFile(source, "other content");
    fixture::SetWriteTimeNs(source, written);
    EXPECT_EQ(t.PassNow().copied, 1);
    EXPECT_EQ(t.Copy("data.txt"), "other content");
    EXPECT_EQ(t.PassNow().copied, 0);
}

}  // namespace
