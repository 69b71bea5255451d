// The measuring workers. Each runs in a process of its own, started by the
// driver, so that process-wide figures (peak memory, CPU) belong to one
// measurement alone. Figures go to a report file as "key value" lines.
#include "workers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchCommon.h"
#include "BenchEngine.h"

namespace qmbench {

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, n, key) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

void ResetPeak() {
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        if (write(fd, "5", 1) != 1) std::perror("clear_refs");
        close(fd);
    }
}

namespace {

class Report {
public:
    explicit Report(const char* path) : m_file(path) {}
    void Put(const char* key, double value) { m_file << key << ' ' << value << '\n'; }

private:
    std::ofstream m_file;
};

std::vector<std::string> ReadLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

constexpr uint32_t kFloorWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The least any walker can do: each directory opened and read once, each
// other entry stat'ed once relative to its directory's descriptor.
void FloorWalk(int fd, std::string& path, FILE* out) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.' && (d->d_name[1] == 0 || (d->d_name[1] == '.' && d->d_name[2] == 0))) continue;
        const size_t mark = path.size();
        if (d->d_type == DT_DIR) {
            int sub = openat(dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                path += '/';
                path += d->d_name;
                FloorWalk(sub, path, out);
                path.resize(mark);
            }
            continue;
        }
        struct stat st;
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_mtime > kReferenceTime) {
            path += '/';
            path += d->d_name;
            path += '\n';
            std::fwrite(path.data(), 1, path.size(), out);
            path.resize(mark);
        }
    }
    closedir(dir);
}

// The least any tree watcher can do to arm: each directory read once and
// given one inotify watch.
int FloorArm(int inotifyFd, const std::string& directory) {
    int watches = inotify_add_watch(inotifyFd, directory.c_str(), kFloorWatchMask) >= 0 ? 1 : 0;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return watches;
    std::vector<std::string> subdirectories;
    while (const dirent* d = readdir(dir)) {
        if (d->d_type != DT_DIR || std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        subdirectories.push_back(directory + "/" + d->d_name);
    }
    closedir(dir);
    for (const std::string& sub : subdirectories) watches += FloorArm(inotifyFd, sub);
    return watches;
}

void CollectFiles(const std::string& directory, std::vector<std::string>& files) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> subdirectories;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') continue;
        (d->d_type == DT_DIR ? subdirectories : files).push_back(directory + "/" + d->d_name);
    }
    closedir(dir);
    for (const std::string& sub : subdirectories) CollectFiles(sub, files);
}

int Scan(int argc, char** argv) {
    if (argc != 1) return 2;
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    BenchEngine engine;
    CStringList list;
    engine.FindChangedFiles(argv[0], CTime(kReferenceTime), list);
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
        const CString& path = list.GetNext(pos);
        std::fwrite(path.GetString(), 1, static_cast<size_t>(path.GetLength()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int FloorScan(int argc, char** argv) {
    if (argc != 1) return 2;
    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::string path = argv[0];
    int fd = open(argv[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) FloorWalk(fd, path, stdout);
    return 0;
}

// copy TREE LIST RESULT REPORT: one collection pass over the listed paths,
// which lie below TREE. The scan is replaced by the list so that only the
// copy is timed, as cp is.
int Copy(int argc, char** argv) {
    if (argc != 4) return 2;
    const char* tree = argv[0];
    ++argv;
    const std::vector<std::string> paths = ReadLines(argv[0]);
    BenchEngine engine;
    engine.fixedList = &paths;
    const long rssBefore = StatusKiB("VmRSS");
    ResetPeak();
    const double start = Now();
    engine.CopyChangedFiles(tree, argv[1], CTime(kReferenceTime));
    const double elapsed = Now() - start;
    Report report(argv[2]);
    report.Put("pass_s", elapsed);
    report.Put("pass_peak_kib", static_cast<double>(StatusKiB("VmHWM") - rssBefore));
    report.Put("rss_before_kib", static_cast<double>(rssBefore));
    return 0;
}

// idle DIR TICKS REPORT, sleeper TICKS REPORT and waiter TICKS REPORT: a
// tick every second, with the poll, with nothing, and with a bare 1 ms sleep
// (the wait that the poll makes when nothing is signalled, without the
// poll). The poll's own CPU is taken around OnTimer; the process's CPU over
// the whole loop includes every wake-up, as the program's would.
int Idle(int argc, char** argv, bool poll, bool wait = false) {
    if (argc != (poll ? 3 : 2)) return 2;
    const char* directory = poll ? argv[0] : nullptr;
    const int ticks = std::atoi(argv[poll ? 1 : 0]);
    const char* reportPath = argv[poll ? 2 : 1];
    BenchEngine engine;
    int passes = 0;
    engine.walk = false;
    engine.onScan = [&passes] { ++passes; };
    if (poll) {
        engine.m_strResultPath = directory;  // exists, so a signal would show as a pass
        engine.StartWatch(directory);
        if (engine.m_hChange == INVALID_HANDLE_VALUE) return 1;
    }
    std::vector<double> pollCpu, tickCpu;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    double cpuBefore = cpuStart;
    for (int i = 0; i < ticks; ++i) {
        next.tv_sec += 1;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        // One tick's CPU runs from this wake-up to the next: the wake-up, the
        // work and the return to sleep.
        const double cpuNow = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        if (i > 0) tickCpu.push_back(cpuNow - cpuBefore);
        cpuBefore = cpuNow;
        if (poll) {
            const double before = Seconds(CLOCK_THREAD_CPUTIME_ID);
            engine.OnTimer(WATCH_TIMER_ID);
            pollCpu.push_back(Seconds(CLOCK_THREAD_CPUTIME_ID) - before);
        } else if (wait) {
            timespec ms{0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
    const double loopCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    Report report(reportPath);
    report.Put("tick_cpu_s", loopCpu / ticks);
    report.Put("tick_cpu_median_s", Median(tickCpu));
    report.Put("poll_cpu_median_s", Median(pollCpu));
    report.Put("poll_cpu_max_s", Max(pollCpu));
    report.Put("passes", passes);
    report.Put("rss_kib", static_cast<double>(StatusKiB("VmRSS")));
    return 0;
}

// latency DIR WRITES REPORT: the poll runs back to back (OnTimer looks at
// the queue and returns at once, so this loop spins), while a second thread
// rewrites one byte of a file somewhere in the tree and times how long until
// a pass starts. The files get their own bytes back, and their times are
// restored when the run ends.
int Latency(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string root = argv[0];
    const int writes = std::atoi(argv[1]);

    std::vector<std::string> files;
    CollectFiles(root, files);
    if (files.empty()) return 1;
    std::vector<std::string> chosen;
    uint64_t seed = 5;
    for (int i = 0; i < writes; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        chosen.push_back(files[(seed >> 33) % files.size()]);
    }
    std::vector<struct stat> original(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        if (stat(chosen[i].c_str(), &original[i]) != 0) return 1;

    constexpr int kMaxSignals = 1 << 16;
    static double signalAt[kMaxSignals];
    std::atomic<int> signals{0};
    std::atomic<bool> stop{false};
    BenchEngine engine;
    engine.walk = false;
    engine.m_strResultPath = root.c_str();  // passes the result test; the hooked scan copies nothing
    engine.onScan = [&] {
        int n = signals.load(std::memory_order_relaxed);
        if (n < kMaxSignals) {
            signalAt[n] = Now();
            signals.store(n + 1, std::memory_order_release);
        }
    };
    engine.StartWatch(root.c_str());
    if (engine.m_hChange == INVALID_HANDLE_VALUE) return 1;

    std::vector<double> latency;
    int lost = 0;
    std::thread writer([&] {
        for (size_t i = 0; i < chosen.size(); ++i) {
            // A gap, so each write meets a quiet watch.
            timespec gap{0, static_cast<long>((5 + i * 7 % 20) * 1000000)};
            nanosleep(&gap, nullptr);
            const int before = signals.load(std::memory_order_acquire);
            const double t0 = Now();
            int fd = open(chosen[i].c_str(), O_RDWR | O_CLOEXEC);
            char byte = 0;
            if (fd < 0 || pread(fd, &byte, 1, 0) != 1 || pwrite(fd, &byte, 1, 0) != 1) std::perror("latency write");
            if (fd >= 0) close(fd);
            const double deadline = t0 + 2.0;
            double seen = -1;
            while (seen < 0 && Now() < deadline) {
                const int n = signals.load(std::memory_order_acquire);
                for (int k = before; k < n && seen < 0; ++k)
                    if (signalAt[k] >= t0) seen = signalAt[k];
                if (seen < 0) {
                    // Coarse, so that the writer leaves the cores to the
                    // poller; the poller's own stamp is what is measured.
                    timespec pause{0, 200000};
                    nanosleep(&pause, nullptr);
                }
            }
            if (seen < 0)
                ++lost;
            else
                latency.push_back(seen - t0);
        }
        stop = true;
    });
    while (!stop) engine.OnTimer(WATCH_TIMER_ID);
    writer.join();
    engine.StopWatch();

    for (size_t i = 0; i < chosen.size(); ++i) {
        struct timespec times[2] = {original[i].st_atim, original[i].st_mtim};
        if (utimensat(AT_FDCWD, chosen[i].c_str(), times, 0) != 0) std::perror("restore time");
    }
    Report report(argv[2]);
    report.Put("latency_median_s", Median(latency));
    report.Put("latency_max_s", Max(latency));
    report.Put("writes", writes);
    report.Put("lost", lost);
    return 0;
}

// arm DIR REPEATS REPORT and floorarm DIR REPEATS REPORT: the time to arm
// the watch on a tree; the first arm only warms the caches.
int Arm(int argc, char** argv, bool floor) {
    if (argc != 3) return 2;
    const int repeats = std::atoi(argv[1]);
    std::vector<double> times;
    double watches = 0;
    for (int i = 0; i <= repeats; ++i) {
        if (floor) {
            const double start = Now();
            int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            watches = FloorArm(fd, argv[0]);
            const double elapsed = Now() - start;
            close(fd);
            if (i > 0) times.push_back(elapsed);
        } else {
            BenchEngine engine;
            const double start = Now();
            engine.StartWatch(argv[0]);
            const double elapsed = Now() - start;
            if (engine.m_hChange == INVALID_HANDLE_VALUE) return 1;
            engine.StopWatch();
            if (i > 0) times.push_back(elapsed);
        }
    }
    Report report(argv[2]);
    report.Put("arm_median_s", Median(times));
    report.Put("arm_max_s", Max(times));
    if (floor) report.Put("watches", watches);
    return 0;
}

}  // namespace

int RunWorker(const std::string& mode, int argc, char** argv) {
    if (mode == "scan") return Scan(argc, argv);
    if (mode == "floorscan") return FloorScan(argc, argv);
    if (mode == "copy") return Copy(argc, argv);
    if (mode == "idle") return Idle(argc, argv, true);
    if (mode == "sleeper") return Idle(argc, argv, false);
    if (mode == "waiter") return Idle(argc, argv, false, true);
    if (mode == "latency") return Latency(argc, argv);
    if (mode == "arm") return Arm(argc, argv, false);
    if (mode == "floorarm") return Arm(argc, argv, true);
    return -1;
}

}  // namespace qmbench
