// Measures the running desktop program from outside, for run-window-bench:
//   idle PID SECONDS          CPU per tick of PID against sleepers that
//                             wake once a second in the same seconds
//   memory PID                resident memory of PID
//   latency TARGET RESULT N   time from a write three levels deep in TARGET
//                             to its whole copy in RESULT, N times
//   pass TARGET RESULT        one pass of the engine over the same trees,
//                             in this process, for the latency's goal
// CPU comes from /proc/PID/task/*/schedstat, the scheduler's count of
// nanoseconds run, summed over every thread.
#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "WatchEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

long long RunNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    long long total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long ran = 0;
        if (stat >> ran) total += ran;
    }
    closedir(dir);
    return total;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Wakes on whole seconds from start, as a one-second timer does, holding
// kiB of memory it has touched. On this virtual machine a wake-up costs
// about 10 µs more per resident MiB (measured: 91 µs with none, 503 µs with
// 40 MiB, 2.3 ms with 400 MiB), so a fair reference for a process holds
// what it holds.
[[noreturn]] void Sleeper(int seconds, long kiB) {
    if (kiB > 0) {
        const size_t bytes = static_cast<size_t>(kiB) * 1024;
        char* memory = static_cast<char*>(std::malloc(bytes));
        for (size_t i = 0; memory && i < bytes; i += 4096) memory[i] = 1;
    }
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int i = 0; i < seconds + 2; ++i) {
        next.tv_sec += 1;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    _exit(0);
}

// Prints the CPU per tick of PID, of a bare sleeper and of a sleeper that
// holds as much resident memory as PID, in µs. The three wake a third of a
// second apart, so their wake-ups never meet.
int Idle(pid_t pid, int seconds) {
    const long resident = ResidentKiB(pid);
    if (resident < 0) return 1;
    pid_t sleepers[2];
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(333));
        sleepers[i] = fork();
        if (sleepers[i] == 0) Sleeper(seconds, i == 0 ? 0 : resident);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the second has touched its memory
    const long long ours0 = RunNanoseconds(pid), bare0 = RunNanoseconds(sleepers[0]),
                    matched0 = RunNanoseconds(sleepers[1]);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long ours1 = RunNanoseconds(pid), bare1 = RunNanoseconds(sleepers[0]),
                    matched1 = RunNanoseconds(sleepers[1]);
    for (pid_t sleeper : sleepers) {
        kill(sleeper, SIGKILL);
        waitpid(sleeper, nullptr, 0);
    }
    if (ours0 < 0 || ours1 < 0 || bare0 < 0 || bare1 < 0 || matched0 < 0 || matched1 < 0) return 1;
    std::printf("%.1f %.1f %.1f\n", (ours1 - ours0) / 1e3 / seconds, (bare1 - bare0) / 1e3 / seconds,
                (matched1 - matched0) / 1e3 / seconds);
    return 0;
}

int Memory(pid_t pid) {
    const long resident = ResidentKiB(pid);
    if (resident < 0) return 1;
    std::printf("%.1f\n", resident / 1024.0);
    return 0;
}

bool Holds(const std::string& path, const std::string& content) {
    std::ifstream in(path, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? got == content : false;
}

// Prints each latency in milliseconds; a copy that does not come within
// 5 s counts as lost (printed as -1).
int Latency(const std::string& target, const std::string& result, int count) {
    const std::string deep = target + "/bench/level2/level3";
    std::string command = "mkdir -p '" + deep + "'";
    if (std::system(command.c_str()) != 0) return 1;
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> gap(1100, 1900);  // the writes fall on every phase of the tick
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        const std::string content = "write " + std::to_string(i) + "\n";
        const auto began = Clock::now();
        {
            std::ofstream out(deep + "/latency.txt", std::ios::binary | std::ios::trunc);
            out << content;
        }
        double ms = -1;
        while (Clock::now() - began < std::chrono::seconds(5)) {
            if (Holds(result + "/latency.txt", content)) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf("%.1f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

class BenchEngine : public CWatchEngine {
protected:
    UINT SetWatchTimer(UINT iDEvent, UINT) override { return iDEvent; }
    void KillWatchTimer(UINT) override {}
};

int Pass(const std::string& target, const std::string& result) {
    BenchEngine engine;
    const CTime since(CTime::GetCurrentTime().GetTime() - 3600);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto began = Clock::now();
        engine.CollectChanges(target.c_str(), result.c_str(), since, nullptr);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.2f\n", times[times.size() / 2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "idle" && argc == 4) return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
    if (what == "memory" && argc == 3) return Memory(std::atoi(argv[2]));
    if (what == "latency" && argc == 5) return Latency(argv[2], argv[3], std::atoi(argv[4]));
    if (what == "pass" && argc == 4) return Pass(argv[2], argv[3]);
    std::fprintf(
        stderr,
        "usage: qm_window_bench idle PID SECONDS | memory PID | latency TARGET RESULT N | pass TARGET RESULT\n");
    return 2;
}
