// What the Linux core's tests share on real files: file times to the
// nanosecond and the clock that stamps them, the descriptors a process has
// to spare, paths with their links resolved, and temporary files as a live
// or a killed run of the collector leaves them.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileClock.h"
#include "Nanoseconds.h"
#include "TempTree.h"
#include "TemporaryFile.h"

namespace fixture {

// Waits until the file system's clock has moved past every change made so
// far, so that a copy made from now on is trusted to hold what it copied
// (a change in the same tick as the copy's start may have come after it).
inline void LetTheFileClockMove() {
    const int64_t now = FileTimeNow();
    WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
}

// The limit of descriptors that leaves this process spare ones to open:
// new descriptors take the lowest free numbers below the limit.
inline rlim_t LimitOfDescriptorsLeaving(int spare) {
    // The listing's own descriptor takes the lowest free number, and is
    // free again once it is done.
    const int listing = dup(0);
    close(listing);
    std::vector<bool> open;
    for (const std::string& entry : fixture::ListNames("/proc/self/fd")) {
        const int fd = std::stoi(entry);
        if (fd == listing) continue;
        if (open.size() <= static_cast<size_t>(fd)) open.resize(static_cast<size_t>(fd) + 1);
        open[static_cast<size_t>(fd)] = true;
    }
    rlim_t limit = 0;
    for (int free = 0; free < spare || (limit < open.size() && open[limit]); ++limit)
        if (limit >= open.size() || !open[limit]) ++free;
    return limit;
}

// The path with every link resolved, as the watch hands a result to a pass.
inline std::string Resolved(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string resolved = real ? real : path;
    std::free(real);
    return resolved;
}

using ::kSecond;

// The real-time clock, in nanoseconds since 1970, as file times count.
inline int64_t NowNanoseconds() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Sets a file's last write (and access) to the nanosecond.
inline void SetWriteTimeNs(const std::string& path, int64_t nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(nanoseconds / kSecond);
    times[0].tv_nsec = static_cast<long>(nanoseconds % kSecond);
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

// A file's last write, to the nanosecond.
inline int64_t ModifiedNs(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
    return static_cast<int64_t>(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A named temporary file in result as a run of the collector makes it,
// holding content, left as a run killed in the middle of its copy leaves
// it: its maker gone, nobody holding it. Its name.
inline std::string AbandonedTemporaryFile(const HeldDirectory& result, const std::string& content) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        TemporaryFile file;
        if (file.Create(result, 0644, TemporaryNaming::named) != 0 ||
            write(file.Fd(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            _exit(1);
        const std::string& name = file.Name();
        if (write(pipeFds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(1);
        _exit(0);  // as a kill would: no destructor removes it
    }
    close(pipeFds[1]);
    char name[256] = {};
    const ssize_t n = read(pipeFds[0], name, sizeof name - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (n <= 0 || status != 0) throw std::runtime_error("cannot make a temporary file");
    return std::string(name, static_cast<size_t>(n));
}

// A named temporary file that a live run is writing: held for as long as
// the returned object lives.
struct LiveTemporaryFile {
    TemporaryFile file;
    std::string name;
};
inline std::unique_ptr<LiveTemporaryFile> HeldTemporaryFile(const HeldDirectory& result, const std::string& content) {
    auto live = std::make_unique<LiveTemporaryFile>();
    if (live->file.Create(result, 0644, TemporaryNaming::named) != 0 ||
        write(live->file.Fd(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("cannot make a temporary file");
    live->name = live->file.Name();
    return live;
}

}  // namespace fixture
