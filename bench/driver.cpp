// The driver: runs every measurement against its reference in one go and
// prints one table of medians and ratios.
//
// Whole-process comparisons (the scan against find, the copy against cp)
// start each side as a fresh process and time it from fork to exit; CPU and
// peak memory come from wait4's rusage. One warm-up round goes first, so the
// fixtures are in the page cache for every timed run (the cache is warm).
// The sides then take turns within each round, and the order is rotated from
// round to round, so that a drift of the machine (writeback, another load)
// falls on both sides alike rather than on whichever ran last. Figures are
// medians over the rounds, and the goals are held against ratios taken in
// the same run, never against bare times.
#include "driver.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "Measure.h"
#include "collector_driver.h"
#include "large_driver.h"
#include "state_driver.h"

namespace qmbench {
namespace {

namespace fs = std::filesystem;

// What --part may name: the Windows program's engine, the Linux collector's
// copies and passes, and the Linux watch on the large trees.
const std::set<std::string> kParts = {"engine", "collector", "large"};

// System calls by name, counted by strace over one run of argv.
std::map<std::string, double> CountCalls(const Args& argv, const std::string& work) {
    const std::string out = work + "/strace.txt";
    Args traced = {"strace", "-f", "-c", "-U", "name,calls", "-o", out, "--"};
    traced.insert(traced.end(), argv.begin(), argv.end());
    Run(traced);
    std::map<std::string, double> calls;
    std::ifstream in(out);
    std::string name;
    std::string count;
    while (in >> name >> count)
        if (std::isdigit(static_cast<unsigned char>(count[0]))) calls[name] = std::atof(count.c_str());
    return calls;
}

double StatCalls(std::map<std::string, double>& calls) {
    return calls["newfstatat"] + calls["fstat"] + calls["statx"] + calls["lstat"] + calls["stat"];
}

struct TreeCount {
    double files = 0;
    double directories = 1;  // the root
};

TreeCount Count(const std::string& root) {
    TreeCount count;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        (it->is_directory() ? count.directories : count.files) += 1;
    return count;
}

// ---- the measurements ----------------------------------------------------

Args FindArgs(const std::string& tree) {
    // find compares to the nanosecond; the whole-second rule "later than
    // REF" is "newer than the last nanosecond of REF".
    return {"find", tree, "-type", "f", "-newermt", "@" + std::to_string(kReferenceTime) + ".999999999"};
}

void MeasureScan(const Options& o, const char* name, bool withGoal) {
    const std::string tree = Tree(o, name);
    const std::string work = o.work;
    const Args ours = {g_self, "scan", tree};
    const Args floor = {g_self, "floorscan", tree};
    const Args find = FindArgs(tree);

    // The three must list the same files before their times mean anything.
    Run(ours, work + "/list-ours-" + name);
    Run(find, work + "/list-find-" + name);
    Run(floor, work + "/list-floor-" + name);
    const auto listed = SortedLines(work + "/list-ours-" + name);
    const bool agree =
        listed == SortedLines(work + "/list-find-" + name) && listed == SortedLines(work + "/list-floor-" + name);
    AddNote(std::string("scan ") + name + ": " + std::to_string(listed.size()) + " files listed; " +
            (agree ? "the same list as find and the floor walker" : "LISTS DIFFER from find's"));
    if (!agree) CountMissed();

    Side a{"ours", ours, {}, {}, {}, {}};
    Side b{"find", find, {}, {}, {}, {}};
    Side c{"floor", floor, {}, {}, {}, {}};
    Alternate({&a, &b, &c}, o.scanRounds);
    const double ratio = Median(a.wall) / Median(b.wall);
    AddRow({std::string("scan ") + name + " vs find", Ms(Median(a.wall)), Ms(Median(b.wall)) + " find", Ratio(ratio),
            withGoal ? "<= 0.90" : "-", withGoal ? Met(ratio <= 0.90) : "-"});
    AddRow({std::string("scan ") + name + " vs floor walker", Ms(Median(a.wall)), Ms(Median(c.wall)) + " floor",
            Ratio(Median(a.wall) / Median(c.wall)), "-", "-"});

    if (!withGoal) return;
    const TreeCount count = Count(tree);
    auto oc = CountCalls(ours, work);
    auto fc = CountCalls(find, work);
    auto lc = CountCalls(floor, work);
    AddRow({std::string("scan ") + name + ": stat calls per file", Format("%.3f", StatCalls(oc) / count.files),
            Format("%.3f find", StatCalls(fc) / count.files), "-", Format("floor %.3f", StatCalls(lc) / count.files),
            "-"});
    AddRow({std::string("scan ") + name + ": directory reads per directory",
            Format("%.2f", oc["getdents64"] / count.directories),
            Format("%.2f find", fc["getdents64"] / count.directories), "-",
            Format("floor %.2f", lc["getdents64"] / count.directories), "-"});
    AddRow({std::string("scan ") + name + ": all system calls per file", Format("%.2f", oc["total"] / count.files),
            Format("%.2f find", fc["total"] / count.files), Ratio(oc["total"] / fc["total"]),
            Format("floor %.2f", lc["total"] / count.files), "-"});
}

void MeasureCopy(const Options& o, const char* name, const char* label, double ratioGoal) {
    const std::string tree = Tree(o, name);
    const std::string list = o.work + "/list-ours-" + name;
    if (!fs::exists(list)) Run({g_self, "scan", tree}, list);
    const std::vector<std::string> paths = Lines(list);
    double largest = 0, bytes = 0;
    for (const std::string& p : paths) {
        const double size = static_cast<double>(fs::file_size(p));
        largest = std::max(largest, size);
        bytes += size;
    }
    const std::string oursDir = o.work + "/copy-ours";
    const std::string cpDir = o.work + "/copy-cp";
    const std::string report = o.work + "/copy-report";
    // Every run starts from an empty result directory on a quiet disk, and
    // its copies are deleted as soon as it ends, outside the timed part: left
    // in place they would be written back during the other side's wait, and
    // on this virtual machine memory that stays free for a couple of seconds
    // is handed back to the host, so whichever run came after a long
    // writeback paid for the host's faults. Deleting them at once gives both
    // sides the same warm, clean start.
    std::vector<double> passPeak, passTime;
    Side a{"ours",
           {g_self, "copy", tree, list, oursDir, report},
           Emptied(oursDir),
           [&] {
               auto r = ReadReport(report);
               passPeak.push_back(r["pass_peak_kib"]);
               passTime.push_back(r["pass_s"]);
               Emptied(oursDir)();
           },
           {},
           {}};
    Args cp = {"cp", "-t", cpDir};
    cp.insert(cp.end(), paths.begin(), paths.end());
    Side b{"cp", cp, Emptied(cpDir), Emptied(cpDir), {}, {}};
    Alternate({&a, &b}, o.copyRounds);
    // One more untimed run of each, whose results are kept for the check.
    for (Side* side : {&a, &b}) {
        side->before();
        Run(side->argv);
    }
    // What each side's process costs before and after its work: ours with an
    // empty list, cp asked for its version.
    const std::string emptyList = o.work + "/list-empty";
    std::ofstream{emptyList};
    Side aStart{
        "ours, empty list", {g_self, "copy", tree, emptyList, oursDir, o.work + "/copy-start-report"}, {}, {}, {}, {}};
    Side bStart{"cp --version", {"cp", "--version"}, {}, {}, {}, {}};
    Alternate({&aStart, &bStart}, o.copyRounds);
    passPeak.erase(passPeak.begin());  // the warm-up
    passTime.erase(passTime.begin());

    size_t files = 0;
    const bool same = SameFiles(oursDir, cpDir, files);
    AddNote(std::string("copy ") + label + ": " + std::to_string(paths.size()) + " files, " + MiB(bytes / 1024) + "; " +
            (same ? "the result holds the same " + std::to_string(files) + " files, byte for byte, as cp's"
                  : "RESULT DIFFERS from cp's"));
    if (!same) CountMissed();
    AddNote(std::string("copy ") + label + ": single runs from " + Ms(Min(a.wall)) + " to " + Ms(Max(a.wall)) +
            ", cp's from " + Ms(Min(b.wall)) + " to " + Ms(Max(b.wall)));

    const double ratio = Median(a.wall) / Median(b.wall);
    const double rate = bytes / Median(a.wall) / 1e9, cpRate = bytes / Median(b.wall) / 1e9;
    AddRow({std::string("copy ") + label + " vs cp", Ms(Median(a.wall)) + Format(" (%.2f GB/s)", rate),
            Ms(Median(b.wall)) + Format(" cp (%.2f GB/s)", cpRate), Ratio(ratio), Format("<= %.2f", ratioGoal),
            Met(ratio <= ratioGoal)});
    AddRow({std::string("copy ") + label + ": the pass alone, in-process", Ms(Median(passTime)), "-", "-", "-", "-"});
    const double oursNet = Median(a.wall) - Median(aStart.wall), cpNet = Median(b.wall) - Median(bStart.wall);
    AddRow({std::string("copy ") + label + ": net of each side's process start",
            Ms(oursNet) + Format(" (start %.1f ms)", Median(aStart.wall) * 1e3),
            Ms(cpNet) + Format(" cp (start %.1f ms)", Median(bStart.wall) * 1e3), Ratio(oursNet / cpNet), "-", "-"});
    const double limitKiB = largest / 1024 + 8 * 1024;
    AddRow({std::string("copy ") + label + ": peak memory of the pass", MiB(Max(passPeak)), "-", "-",
            "<= " + MiB(limitKiB) + " (largest + 8 MiB)", Met(Max(passPeak) <= limitKiB)});
    AddRow({std::string("copy ") + label + ": peak RSS of the process", MiB(Median(a.maxRss)),
            MiB(Median(b.maxRss)) + " cp", Ratio(Median(a.maxRss) / Median(b.maxRss)), "-", "-"});
}

void MeasureArm(const Options& o, const char* name, const char* label, double limit) {
    const std::string tree = Tree(o, name);
    const int repeats = std::string(name) == "dirs20k" ? o.armRepeatsLarge : o.armRepeats;
    const std::string report = o.work + "/arm-report";
    Run({g_self, "arm", tree, std::to_string(repeats), report});
    auto ours = ReadReport(report);
    Run({g_self, "floorarm", tree, std::to_string(repeats), report});
    auto floor = ReadReport(report);
    const double t = ours["arm_median_s"];
    AddRow({std::string("arm the watch on ") + label, Ms(t),
            Ms(floor["arm_median_s"]) + Format(" floor (%.0f watches)", floor["watches"]),
            Ratio(t / floor["arm_median_s"]), limit > 0 ? "< " + Ms(limit) : "-", limit > 0 ? Met(t < limit) : "-"});
}

void MeasureLatency(const Options& o) {
    const std::string dirty = o.fixtures + "/.dirty-small";
    std::ofstream(dirty) << "the latency run rewrites bytes and restores times\n";
    const std::string report = o.work + "/latency-report";
    Outcome run = Run({g_self, "latency", Tree(o, "T1"), std::to_string(o.latencyWrites), report});
    if (run.status == 0) fs::remove(dirty);
    auto r = ReadReport(report);
    const double writes = r["writes"], lost = r["lost"];
    AddRow({"latency write -> signalled poll, median", Us(r["latency_median_s"]), "-", "-", "<= 1 tick (1000 ms)",
            Met(run.status == 0 && r["latency_median_s"] <= 1.0)});
    AddRow({"latency write -> signalled poll, worst", Us(r["latency_max_s"]), "-", "-", "-", "-"});
    AddRow({"latency: changes lost", Format("%.0f", lost) + Format(" of %.0f", writes), "-", "-", "0",
            Met(run.status == 0 && lost == 0 && writes == o.latencyWrites)});
    AddNote("latency: " + std::to_string(o.latencyWrites) +
            " one-byte rewrites of files spread over T1, the poll run back to back (each OnTimer returns "
            "at once when nothing is queued); in the program a tick comes once a second, which adds up to "
            "one period");
}

void MeasureIdle(const Options& o) {
    const std::string oursReport = o.work + "/idle-report", sleepReport = o.work + "/sleeper-report",
                      waitReport = o.work + "/waiter-report";
    const std::string ticks = std::to_string(o.idleTicks);
    // All three at once, which saves two waits: none uses a core for more
    // than a fraction of a millisecond a second. They start a third of a
    // second apart so that their ticks never wake together and compete for
    // the cores.
    const double start = Now();
    const timespec third{0, 333333333};
    pid_t ours = Spawn(InMountNamespace({g_self, "idle", Tree(o, "T1"), ticks, oursReport}), "/dev/null");
    nanosleep(&third, nullptr);
    pid_t sleeper = Spawn(InMountNamespace({g_self, "sleeper", ticks, sleepReport}), "/dev/null");
    nanosleep(&third, nullptr);
    pid_t waiter = Spawn(InMountNamespace({g_self, "waiter", ticks, waitReport}), "/dev/null");
    Outcome a = Wait(ours, start), b = Wait(sleeper, start), c = Wait(waiter, start);
    auto r = ReadReport(oursReport), s = ReadReport(sleepReport), w = ReadReport(waitReport);
    // Medians of single ticks: an interrupt that lands while a process runs
    // is charged to it, and a few such ticks would move a mean.
    const double tick = r["tick_cpu_median_s"], sleepTick = s["tick_cpu_median_s"], waitTick = w["tick_cpu_median_s"];
    const bool ran = a.status == 0 && b.status == 0 && c.status == 0 && r["passes"] == 0;
    const double poll = tick - sleepTick, bareWait = waitTick - sleepTick;
    AddRow({"idle tick: CPU of the poll (ours - sleeper)", Us(poll), Us(bareWait) + " bare 1 ms wait",
            Ratio(poll / bareWait), "< 50 us", Met(ran && poll < 50e-6)});
    AddRow({"idle tick: process CPU per tick, median", Us(tick), Us(sleepTick) + " sleeper", Ratio(tick / sleepTick),
            "-", "-"});
    AddRow({"idle tick: process CPU per tick, mean", Us(r["tick_cpu_s"]), Us(s["tick_cpu_s"]) + " sleeper",
            Ratio(r["tick_cpu_s"] / s["tick_cpu_s"]), "-", "-"});
    AddRow({"idle tick: CPU inside OnTimer, median / worst",
            Us(r["poll_cpu_median_s"]) + " / " + Us(r["poll_cpu_max_s"]), "-", "-", "-", "-"});
    AddNote("idle: " + ticks +
            " one-second ticks with no change on an armed T1 watch; the sleeper only sleeps "
            "the same ticks, the bare wait adds a plain 1 ms sleep to each; " +
            Format("%.0f", r["passes"]) + " passes ran; " + MountNamespaceNote());
}

}  // namespace

int RunDriver(int argc, char** argv) {
    Options o;
    std::set<std::string> parts;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quick") {
            o.quick = true;
        } else if (a == "--part" && i + 1 < argc && kParts.count(argv[i + 1])) {
            parts.insert(argv[++i]);
        } else if (a[0] == '-') {
            o.fixtures.clear();
            break;
        } else if (o.fixtures.empty()) {
            o.fixtures = a;
        } else {
            o.work = a;
        }
    }
    if (o.fixtures.empty() || o.work.empty()) {
        std::fprintf(stderr, "usage: qm_bench report FIXTURES WORKDIR [--quick] [--part engine|collector|large]...\n");
        return 2;
    }
    // The Linux collector takes absolute paths only.
    o.fixtures = fs::absolute(o.fixtures).lexically_normal().string();
    o.work = fs::absolute(o.work).lexically_normal().string();
    const auto wanted = [&parts](const char* part) { return parts.empty() || parts.count(part) > 0; };
    if (o.quick) {
        o.scanRounds = 5;
        o.copyRounds = 3;
        o.armRepeats = 5;
        o.armRepeatsLarge = 3;
        o.idleTicks = 10;
        o.latencyWrites = 30;
        o.largeWrites = 8;
        o.largeRounds = 1;
        o.fullPasses = 1;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    g_self.assign(self, static_cast<size_t>(n));
    fs::remove_all(o.work);
    fs::create_directories(o.work);

    auto step = [](const char* what) { std::fprintf(stderr, "qm_bench: %s\n", what); };
    auto load = [] {
        double avg[3] = {0, 0, 0};
        getloadavg(avg, 3);
        return Format("%.2f", avg[0]);
    };
    const std::string loadBefore = load();
    if (wanted("engine")) {
        step("scan of T1, the deep tree and the wide directory");
        MeasureScan(o, "T1", true);
        MeasureScan(o, "deep", false);
        MeasureScan(o, "wide", false);
        step("copy of T2 and of the changed 1 % of T1");
        MeasureCopy(o, "T2", "T2", 1.20);
        MeasureCopy(o, "T1", "T1 changed 1 %", 0.70);
    }
    const std::string collect = fs::path(g_self).parent_path().parent_path() / "cli" / "quillmere-collect";
    if (wanted("collector")) {
        step("the Linux collector: copies on 1 and 4 workers, a 3 GiB file, a one-byte change, a build");
        MeasureCollector(o, collect);
        step("the state --state keeps: ten one-file changes with 50,000 records");
        MeasureStateJournal(o);
    }
    if (wanted("large")) {
        step("the Linux watch on the large trees: a new file, the arm and first walk, the memory");
        MeasureLargeTrees(o, collect);
    }
    if (wanted("engine")) {
        step("arming the watch");
        MeasureArm(o, "T1", "T1", 0.050);
        MeasureArm(o, "dirs20k", "20,000 directories", 0.5);
        MeasureArm(o, "deep", "the deep tree", 0);
        MeasureArm(o, "wide", "the wide directory", 0);
        step("latency from a write to the signalled poll");
        MeasureLatency(o);
        step(("idle watch (" + std::to_string(o.idleTicks) + " s)").c_str());
        MeasureIdle(o);
    }
    if (wanted("large")) {
        step(("idle Linux watch on the million files (" + std::to_string(o.idleTicks) + " s)").c_str());
        MeasureWatchIdle(o);
    }
    AddNote("load average (1 min) " + loadBefore + " at the start, " + load() +
            " at the end; other work on the machine widens the spread of every figure");
    PrintTable(o);
    return Missed() == 0 ? 0 : 1;
}

}  // namespace qmbench
