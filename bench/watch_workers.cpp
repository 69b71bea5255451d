// The measuring workers of the Linux programs' watch, each a process of its
// own started by the driver:
//  - watch: a LinuxWatch armed on a tree and ticked as quillmere-collect
//    ticks it (the first tick at once, then one a period, a stop signal
//    ends the ticks), each pass's processor time taken around its tick;
//    after the stop, passes over the whole tree as an overflow of the
//    event queue makes them;
//  - firstwalk: the arm and the first pass alone, with the memory the
//    watch and the index hold after each;
//  - watchidle: the same watch idle, one tick a second, and watchsleeper, a
//    process of its size that only waits as it waits;
//  - indexwalk: the index's walk of a tree alone.
// Figures go to a report file as "key value" lines; processor time is the
// whole process's (CLOCK_PROCESS_CPUTIME_ID), the copy workers' included.
#include "watch_workers.h"

#include <malloc.h>
#include <time.h>

#include <chrono>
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
#include "LinuxWatch.h"
#include "PathLookup.h"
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
class ObservedWatch : public LinuxWatch {
public:
    using LinuxWatch::LinuxWatch;
    std::map<std::string, int> wholeByReason;

    PassOutcome RunPass(const PassRequest& request, PassProgress* progress) override {
        if (request.changes && request.changes->IsEverything())
            ++wholeByReason[ReasonName(request.changes->Everything())];
        return LinuxWatch::RunPass(request, progress);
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
        if (!watch.ProposeTargetDirectory(tree) || !watch.ProposeResultDirectory(result)) return false;
        before = ReadMemory();
        double start = Now(), cpu = ProcessCpu();
        watch.RestartWatch();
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

// watch TREE RESULT READY REPORT FULLPASSES: arms, passes once, touches
// READY, then ticks until a stop signal; then FULLPASSES passes over the
// whole tree, as after an overflow.
int Watch(int argc, char** argv) {
    if (argc != 5) return 2;
    StopSignals stop;
    ArmedWatch armed(FileTimeNow());
    if (!armed.Arm(argv[0], argv[1])) return 1;
    LinuxWatch& watch = armed.watch;
    Touch(argv[2]);

    StopOnly progress(stop);
    std::vector<double> cpu, wall, listedDirectories;
    double copied = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now() + kTickPeriod;
    while (!stop.IsRequested()) {
        if (Clock::now() < next) {
            stop.WaitUntil(next);
            continue;
        }
        const double cpuBefore = ProcessCpu(), start = Now();
        const uint64_t listedBefore = watch.GetCollector().Index().DirectoriesListed();
        PassOutcome outcome;
        if (watch.Tick(&progress, outcome) && outcome.ending != PassOutcome::stopped) {
            cpu.push_back(ProcessCpu() - cpuBefore);
            wall.push_back(Now() - start);
            listedDirectories.push_back(
                static_cast<double>(watch.GetCollector().Index().DirectoriesListed() - listedBefore));
            copied += outcome.copied;
        }
        next += kTickPeriod;
        const Clock::time_point now = Clock::now();
        if (next < now) next = now;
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

// The processor time of ticks a tick period apart: the mean over all of
// them, and the median of each from one wake-up to the next.
struct TickCpu {
    double mean = 0;
    double median = 0;
};

// Waits ticks tick periods as the command line waits between its ticks,
// running tick at each wake-up; the watch and the sleeper that it is set
// against wait in this one loop.
TickCpu WaitTicks(int ticks, StopSignals& stop, const std::function<void()>& tick) {
    std::vector<double> tickCpu;
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now() + kTickPeriod;
    double cpuBefore = ProcessCpu();
    const double cpuStart = cpuBefore;
    for (int i = 0; i < ticks && !stop.IsRequested(); ++i) {
        while (Clock::now() < next && !stop.WaitUntil(next)) {
        }
        // One tick's CPU runs from this wake-up to the next: the wake-up,
        // the tick and the return to sleep.
        const double cpuNow = ProcessCpu();
        if (i > 0) tickCpu.push_back(cpuNow - cpuBefore);
        cpuBefore = cpuNow;
        tick();
        next += kTickPeriod;
    }
    return {(ProcessCpu() - cpuStart) / ticks, Median(tickCpu)};
}

// watchidle TREE RESULT TICKS READY REPORT: arms and passes once, writes
// its resident kibibytes to READY (for a sleeper of the same size), then
// ticks TICKS times a second apart with nothing changed, waiting between
// ticks as the command line waits.
int WatchIdle(int argc, char** argv) {
    if (argc != 5) return 2;
    StopSignals stop;
    ArmedWatch armed(FileTimeNow());
    if (!armed.Arm(argv[0], argv[1])) return 1;
    LinuxWatch& watch = armed.watch;
    const int ticks = std::atoi(argv[2]);
    std::ofstream(argv[3]) << StatusKiB("VmRSS") << "\n";

    StopOnly progress(stop);
    std::vector<double> insideCpu;
    int passes = 0;
    const TickCpu cpu = WaitTicks(ticks, stop, [&] {
        const double inside = Seconds(CLOCK_THREAD_CPUTIME_ID);
        PassOutcome outcome;
        if (watch.Tick(&progress, outcome)) ++passes;
        insideCpu.push_back(Seconds(CLOCK_THREAD_CPUTIME_ID) - inside);
    });
    Report report(argv[4]);
    armed.PutTo(report);
    report.Put("tick_cpu_s", cpu.mean);
    report.Put("tick_cpu_median_s", cpu.median);
    report.Put("poll_cpu_median_s", Median(insideCpu));
    report.Put("poll_cpu_max_s", Max(insideCpu));
    report.Put("passes", passes);
    report.Put("rss_kib", static_cast<double>(StatusKiB("VmRSS")));
    return report.Ok() ? 0 : 1;
}

// watchsleeper TICKS REPORT HOLD_KIB: sleeps TICKS ticks as the command line
// waits between its ticks, holding (touched) as much memory as makes it
// HOLD_KIB resident, and does nothing else: what a tick of the watch costs
// beyond its wake-up.
int WatchSleeper(int argc, char** argv) {
    if (argc != 3) return 2;
    StopSignals stop;
    const int ticks = std::atoi(argv[0]);
    std::vector<char> held;
    const long more = std::atol(argv[2]) - StatusKiB("VmRSS");
    if (more > 0) held.assign(static_cast<size_t>(more) * 1024, 1);
    const TickCpu cpu = WaitTicks(ticks, stop, [] {});
    Report report(argv[1]);
    report.Put("tick_cpu_s", cpu.mean);
    report.Put("tick_cpu_median_s", cpu.median);
    report.Put("rss_kib", static_cast<double>(StatusKiB("VmRSS")));
    report.Put("held_bytes", static_cast<double>(held.size()) + (held.empty() ? 0 : held[held.size() / 2] - 1));
    return report.Ok() ? 0 : 1;
}

}  // namespace

int RunWatchWorker(const std::string& mode, int argc, char** argv) {
    if (mode == "watch") return Watch(argc, argv);
    if (mode == "firstwalk") return FirstWalk(argc, argv);
    if (mode == "watchidle") return WatchIdle(argc, argv);
    if (mode == "indexwalk") return IndexWalk(argc, argv);
    if (mode == "watchsleeper") return WatchSleeper(argc, argv);
    return -1;
}

}  // namespace qmbench
