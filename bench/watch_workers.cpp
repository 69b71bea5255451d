// The measuring workers of the Linux programs' watch, each a process of its
// own started by the driver:
//  - watch: a SingleThreadWatch armed on a tree and woken as quillmere-collect is
//    woken (in one poll() on the stop signals and the tree watch's
//    descriptors, until the scheduler's next wake), its passes run in turn
//    on its own thread, each pass's processor time taken around it; after
//    the stop, passes over the whole tree as an overflow of the event queue
//    makes them;
//  - firstwalk: the arm and the first pass alone, with the memory the
//    watch and the index hold after each;
//  - indexwalk: the index's walk of a tree alone.
// Figures go to a report file as "key value" lines; processor time is the
// whole process's (CLOCK_PROCESS_CPUTIME_ID), the copy workers' included.
#include "watch_workers.h"

#include <malloc.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "FileClock.h"
#include "HeldDirectory.h"
#include "PathLookup.h"
#include "SingleThreadWatch.h"
#include "StopSignals.h"
#include "workers.h"

namespace qmbench {
namespace {

constexpr int64_t kNanoseconds = 1000000000;  // in a second

double ProcessCpu() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// What the process holds: resident and peak resident kibibytes, and the
// bytes the allocator has handed out and not had back.
struct Memory {
    double rssKiB = 0;
    double peakKiB = 0;
    double heapBytes = 0;
};
Memory ReadMemory() {
    const struct mallinfo2 heap = mallinfo2();
    return {static_cast<double>(StatusKiB("VmRSS")), static_cast<double>(StatusKiB("VmHWM")),
            static_cast<double>(heap.uordblks + heap.hblkhd)};
}

class Report {
public:
    explicit Report(const char* path) : m_file(path) {}
    void Put(const std::string& key, double value) { m_file << key << ' ' << value << '\n'; }
    void PutMemory(const std::string& stage, const Memory& m) {
        Put(stage + "_rss_kib", m.rssKiB);
        Put(stage + "_peak_kib", m.peakKiB);
        Put(stage + "_heap_bytes", m.heapBytes);
    }
    bool Ok() const { return m_file.good(); }

private:
    std::ofstream m_file;
};

// "now" (the start of the run, as quillmere-collect takes it), "fixed"
// (the fixtures' reference second: a tenth of a large tree's files are
// written since) or "epoch" (every file counts).
bool ParseReference(const std::string& text, int64_t& reference) {
    if (text == "now") {
        reference = FileTimeNow();
    } else if (text == "fixed") {
        reference = kReferenceTime * kNanoseconds;
    } else if (text == "epoch") {
        reference = 0;
    } else {
        return false;
    }
    return true;
}

// The stop request of the command line's pass report, without its lines.
class StopOnly : public PassProgress {
public:
    explicit StopOnly(const StopSignals& stop) : m_stop(stop) {}
    bool IsStopRequested() override { return m_stop.IsRequested(); }

private:
    const StopSignals& m_stop;
};

// The watch as the programs drive it, telling which of its passes looked
// at the whole tree and why (an event queue overflow, a mount change, an
// inotify limit that other work on the machine may reach): such passes are
// what a figure of a pass after one change must not hide.
class ObservedWatch : public SingleThreadWatch {
public:
    using SingleThreadWatch::SingleThreadWatch;
    std::map<std::string, int> wholeByReason;

    PassOutcome RunPass(const PassRequest& request, PassProgress* progress) override {
        if (request.changes && request.changes->IsEverything())
            ++wholeByReason[ReasonName(request.changes->Everything())];
        return SingleThreadWatch::RunPass(request, progress);
    }
};

// The arm and the first pass of a watch, timed and with what they left in
// memory: what every worker here begins with.
struct ArmedWatch {
    ObservedWatch watch;
    Memory before, armed, walked;
    double armS = 0, armCpuS = 0, firstS = 0, firstCpuS = 0;
    PassOutcome first;

    explicit ArmedWatch(int64_t reference) : watch(reference) {}

    bool Arm(const std::string& tree, const std::string& result) {
        if (!watch.ChooseTarget(tree) || !watch.ChooseResult(result)) return false;
        before = ReadMemory();
        double start = Now(), cpu = ProcessCpu();
        watch.Rearm();
        armS = Now() - start;
        armCpuS = ProcessCpu() - cpu;
        armed = ReadMemory();
        if (watch.IsDeadWatch()) return false;
        // The first tick after an arm passes: a walk of the whole tree.
        start = Now();
        cpu = ProcessCpu();
        const bool passed = watch.Tick(nullptr, first);
        firstS = Now() - start;
        firstCpuS = ProcessCpu() - cpu;
        walked = ReadMemory();
        return passed && first.ending == PassOutcome::completed;
    }

    void PutTo(Report& report) const {
        report.Put("arm_s", armS);
        report.Put("arm_cpu_s", armCpuS);
        report.Put("first_pass_s", firstS);
        report.Put("first_pass_cpu_s", firstCpuS);
        report.Put("first_pass_listed", first.listed);
        report.Put("directories", static_cast<double>(watch.GetCollector().Index().Directories()));
        report.Put("candidates", static_cast<double>(watch.GetCollector().Index().Candidates()));
        report.Put("watched", watch.Tree() ? static_cast<double>(watch.Tree()->WatchedDirectories()) : 0);
        report.Put("limited", watch.Limit() != WatchLimit::none ? 1 : 0);
        report.PutMemory("before", before);
        report.PutMemory("armed", armed);
        report.PutMemory("walked", walked);
    }
};

void Touch(const std::string& path) { std::ofstream(path) << "ready\n"; }

// poll()'s timeout until wake: -1 for never, rounded up.
int TimeoutUntil(PassScheduler::Clock::time_point wake) {
    using Clock = PassScheduler::Clock;
    if (wake == Clock::time_point::max()) return -1;
    const Clock::time_point now = Clock::now();
    if (wake <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// watch TREE RESULT READY REPORT FULLPASSES: arms, passes once, touches
// READY, then watches until a stop signal; then FULLPASSES passes over the
// whole tree, as after an overflow.
int Watch(int argc, char** argv) {
    if (argc != 5) return 2;
    StopSignals stop;
    ArmedWatch armed(FileTimeNow());
    if (!armed.Arm(argv[0], argv[1])) return 1;
    SingleThreadWatch& watch = armed.watch;
    Touch(argv[2]);

    StopOnly progress(stop);
    std::vector<double> cpu, wall, listedDirectories;
    double copied = 0;
    using Clock = PassScheduler::Clock;
    PassScheduler& scheduler = watch.Scheduler();
    while (!stop.IsRequested()) {
        pollfd fds[3] = {{stop.WakeDescriptor(), POLLIN, 0},
                         {scheduler.EventDescriptor(), POLLIN, 0},
                         {scheduler.MountsDescriptor(), POLLPRI, 0}};
        if (poll(fds, 3, TimeoutUntil(scheduler.NextWake())) < 0 && errno != EINTR) break;
        if (fds[0].revents) stop.DrainWakeups();
        scheduler.Poll(Clock::now(), (fds[2].revents & (POLLPRI | POLLERR)) != 0);
        if (!scheduler.IsPassDue(Clock::now())) continue;
        const double cpuBefore = ProcessCpu(), start = Now();
        const uint64_t listedBefore = watch.GetCollector().Index().DirectoriesListed();
        const PassOutcome outcome = watch.RunPass(watch.MakePassRequest(), &progress);
        watch.PassEnded(outcome);
        if (outcome.ending != PassOutcome::stopped) {
            cpu.push_back(ProcessCpu() - cpuBefore);
            wall.push_back(Now() - start);
            listedDirectories.push_back(
                static_cast<double>(watch.GetCollector().Index().DirectoriesListed() - listedBefore));
            copied += outcome.copied;
        }
    }

    const std::map<std::string, int> wholeDuringTicks = armed.watch.wholeByReason;
    std::vector<double> fullCpu, fullWall;
    for (int i = 0; i < std::atoi(argv[4]); ++i) {
        watch.IsPassDue();
        PassRequest request = watch.MakePassRequest();
        if (!request.changes) request.changes.emplace();
        request.changes->MarkEverything(EverythingReason::overflow);
        const double cpuBefore = ProcessCpu(), start = Now();
        const PassOutcome outcome = watch.RunPass(request, nullptr);
        fullCpu.push_back(ProcessCpu() - cpuBefore);
        fullWall.push_back(Now() - start);
        watch.PassEnded(outcome);
        if (outcome.ending != PassOutcome::completed) return 1;
    }

    Report report(argv[3]);
    armed.PutTo(report);
    // Reported as "whole_passes_REASON" (spaces as '_'), for the ticks alone.
    for (const auto& [reason, count] : wholeDuringTicks) {
        std::string key = "whole_passes_" + reason;
        for (char& c : key)
            if (c == ' ') c = '_';
        report.Put(key, count);
    }
    report.Put("passes", static_cast<double>(cpu.size()));
    report.Put("copied", copied);
    report.Put("pass_cpu_median_s", Median(cpu));
    report.Put("pass_cpu_max_s", Max(cpu));
    report.Put("pass_median_s", Median(wall));
    report.Put("pass_max_s", Max(wall));
    report.Put("pass_listed_directories_max", Max(listedDirectories));
    report.Put("full_passes", static_cast<double>(fullCpu.size()));
    report.Put("full_pass_cpu_median_s", Median(fullCpu));
    report.Put("full_pass_median_s", Median(fullWall));
    report.Put("end_peak_kib", static_cast<double>(StatusKiB("VmHWM")));
    return report.Ok() ? 0 : 1;
}

// firstwalk TREE RESULT REPORT REFERENCE: the arm and the first pass, and
// what they hold.
int FirstWalk(int argc, char** argv) {
    if (argc != 4) return 2;
    int64_t reference = 0;
    if (!ParseReference(argv[3], reference)) return 2;
    ArmedWatch armed(reference);
    if (!armed.Arm(argv[0], argv[1])) return 1;
    Report report(argv[2]);
    armed.PutTo(report);
    return report.Ok() ? 0 : 1;
}

// indexwalk TREE REPORT REFERENCE: the index's walk of the whole tree
// alone, with no watch armed and no pass around it.
int IndexWalk(int argc, char** argv) {
    if (argc != 3) return 2;
    int64_t reference = 0;
    if (!ParseReference(argv[2], reference)) return 2;
    HeldDirectory root;
    if (root.Open(argv[0], kLookupNoLinks) != 0) return 1;
    const Exclusions none;
    const WalkRules rules{reference, &none, FileIdentity(), {}};
    TreeIndex index;
    std::set<std::string> touched;
    const Memory before = ReadMemory();
    const double start = Now(), cpu = ProcessCpu();
    if (index.Rebuild(root, rules, touched) != WalkEnding::complete) return 1;
    const double elapsed = Now() - start, used = ProcessCpu() - cpu;
    Report report(argv[1]);
    report.Put("walk_s", elapsed);
    report.Put("walk_cpu_s", used);
    report.Put("directories", static_cast<double>(index.Directories()));
    report.Put("candidates", static_cast<double>(index.Candidates()));
    report.PutMemory("before", before);
    report.PutMemory("walked", ReadMemory());
    return report.Ok() ? 0 : 1;
}

}  // namespace

int RunWatchWorker(const std::string& mode, int argc, char** argv) {
    if (mode == "watch") return Watch(argc, argv);
    if (mode == "firstwalk") return FirstWalk(argc, argv);
    if (mode == "indexwalk") return IndexWalk(argc, argv);
    return -1;
}

}  // namespace qmbench
