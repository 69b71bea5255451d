// The Linux watch on the large trees (LargeTrees.h).
//
// A new file is measured through the watch as the programs run it, twice:
//  - the real quillmere-collect, started on the tree: the time from the
//    write to the copy's arrival in the result directory (inotify on it),
//    and the process's processor time over that span, read from
//    /proc/PID/task/*/schedstat (to the nanosecond, the pass's thread
//    included);
//  - the same watch in a worker of ours (watch_workers.cpp), woken as the
//    command line is woken, which times each pass's processor time,
//    counts the directories its index listed, and then passes over the
//    whole tree as after an overflow of the event queue: the cost every
//    pass had before the index.
// The writes go into a different leaf directory each, 1.5 s apart plus
// 1/N s. The time from a write to its copy beside inotifywait + cp's is
// measured apart (pace_driver.cpp), on many more writes.
#include "large_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Arrivals.h"
#include "LargeTrees.h"

namespace qmbench {
namespace {

namespace fs = std::filesystem;

// The bound of the one-second tick the watch had before it was woken by
// its events, kept as it was.
constexpr double kLatencyGoal = 1.150;
constexpr double kPassCpuGoal = 0.010;
constexpr double kArrivalDeadline = 15;  // seconds, after which a write counts as lost
constexpr double kStartDeadline = 600;   // for an arm and a first walk
constexpr int kMostWrites = 64;          // what a cleanup removes, whatever a run's count
const char* const kTags[] = {"watch", "collect", "primer"};

std::string NewName(const char* tag, int i) { return std::string("qm-new-") + tag + "-" + std::to_string(i) + ".txt"; }

// Where write i of a run goes: a leaf directory spread over the tree, a
// different one each time (the same one in a tree of one leaf).
std::string WriteDirectory(const std::string& root, const LargeTree& shape, int i) {
    return shape.Leaf(root, static_cast<int>((static_cast<long>(i) * 7919 + 13) % shape.Leaves()));
}

// The files a run writes go again when it ends, and also before a run, in
// case one was stopped halfway: the trees stay as they were made.
void RemoveWrites(const Options& o, const LargeTree& shape) {
    const std::string root = Tree(o, shape.name);
    for (const char* tag : kTags)
        for (int i = 0; i < kMostWrites; ++i) unlink((WriteDirectory(root, shape, i) + "/" + NewName(tag, i)).c_str());
}

bool WriteNewFile(const std::string& path, int i) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = "new file " + std::to_string(i) + "\n";
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && whole;
}

// The processor time of every thread of a running process, in seconds.
double TaskCpu(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double nanoseconds = 0;
        if (in >> nanoseconds) total += nanoseconds;
    }
    return total * 1e-9;
}

bool WaitForContent(const std::string& path, double deadline) {
    while (Now() < deadline) {
        std::error_code error;
        if (fs::file_size(path, error) > 0 && !error) return true;
        usleep(5000);
    }
    return false;
}

struct WriteRun {
    std::vector<double> latency;
    std::vector<double> cpu;  // of the real program, from the write to the copy
    int lost = 0;
    double toWatching = -1;   // the real program: from its start to its armed line
    double toFirstCopy = -1;  // and to a copy of a file written then, after its first walk
    int status = -1;
    std::map<std::string, double> report;  // the worker's
    bool ran = false;
};

// Starts watcher on shape's tree, waits until it has walked the tree, makes
// the writes and stops it with SIGTERM.
WriteRun RunWrites(const Options& o, const LargeTree& shape, const std::string& collectCommand, bool real) {
    const std::string tree = Tree(o, shape.name), result = o.work + "/watch-result";
    const std::string ready = o.work + "/watch-ready", reportPath = o.work + "/watch-report";
    const std::string out = o.work + "/watch-out";
    Emptied(result)();
    fs::remove(ready);
    fs::remove(reportPath);
    const char* tag = real ? "collect" : "watch";
    WriteRun run;
    Arrivals arrivals(result);
    if (!arrivals.Ok()) return run;
    const Args watcher = real ? Args{collectCommand, tree, result}
                              : Args{g_self, "watch", tree, result, ready, reportPath, std::to_string(o.fullPasses)};
    const double start = Now();
    const pid_t pid = Spawn(watcher, out);
    bool armed = false;
    if (real) {
        // Its armed line comes once every directory is watched; a file
        // written then is copied once its first walk is done.
        if (WaitForContent(out, start + kStartDeadline)) {
            run.toWatching = Now() - start;
            const std::string primer = WriteDirectory(tree, shape, 0) + "/" + NewName("primer", 0);
            const double arrived =
                WriteNewFile(primer, 0) ? arrivals.WaitFor(NewName("primer", 0), start + kStartDeadline) : -1;
            if (arrived > 0) run.toFirstCopy = arrived - start;
            armed = arrived > 0;
        }
    } else {
        armed = WaitForContent(ready, start + kStartDeadline);
    }
    if (armed) {
        const double gap = 1.5 + 1.0 / o.largeWrites;
        double next = Now();
        for (int i = 0; i < o.largeWrites; ++i) {
            while (Now() < next) usleep(static_cast<useconds_t>(std::min(0.05, next - Now()) * 1e6) + 1);
            const std::string name = NewName(tag, i);
            const double cpuBefore = real ? TaskCpu(pid) : 0;
            const double written = Now();
            if (!WriteNewFile(WriteDirectory(tree, shape, i) + "/" + name, i)) break;
            const double arrived = arrivals.WaitFor(name, written + kArrivalDeadline);
            if (arrived < 0) {
                ++run.lost;
            } else {
                run.latency.push_back(arrived - written);
                if (real) run.cpu.push_back(TaskCpu(pid) - cpuBefore);
            }
            next = written + gap;
        }
    }
    kill(pid, SIGTERM);
    run.status = Wait(pid, start).status;
    run.report = ReadReport(reportPath);
    run.ran = armed && run.status == 0 &&
              run.latency.size() + static_cast<size_t>(run.lost) == static_cast<size_t>(o.largeWrites);
    RemoveWrites(o, shape);
    return run;
}

// A worker's figure; 0 when its report lacks it (a failed run).
double Get(const std::map<std::string, double>& report, const char* key) {
    const auto it = report.find(key);
    return it == report.end() ? 0 : it->second;
}

// A ratio far below 1 keeps its digits.
std::string SmallRatio(double r) { return Format(r < 0.01 ? "%.4f" : "%.2f", r); }

std::string MedianWorst(const std::vector<double>& v) { return Ms(Median(v)) + " / " + Ms(Max(v)); }

// What a tree's two runs gave.
struct NewFileFigures {
    WriteRun real, watch;
    bool ran = false;
};

NewFileFigures MeasureNewFile(const Options& o, const LargeTree& shape, const std::string& collectCommand,
                              const std::string& label) {
    NewFileFigures f;
    RemoveWrites(o, shape);
    f.real = RunWrites(o, shape, collectCommand, true);
    f.watch = RunWrites(o, shape, collectCommand, false);
    f.ran = f.real.ran && f.watch.ran;
    if (!f.real.ran)
        AddNote(label + ": THE quillmere-collect RUN FAILED (status " + std::to_string(f.real.status) + ")");
    if (!f.watch.ran)
        AddNote(label + ": THE WATCH WORKER'S RUN FAILED (status " + std::to_string(f.watch.status) + ")");
    if (f.watch.report["limited"] > 0) AddNote(label + ": THE WATCH MET AN INOTIFY LIMIT: every pass was a whole walk");
    auto& r = f.watch.report;
    // Passes that looked at the whole tree while the files were written, by
    // reason: what other work on the machine can cause (a mount below the
    // tree, the inotify watches of every root process used up).
    std::string whole;
    for (const auto& [key, count] : r)
        if (key.rfind("whole_passes_", 0) == 0)
            whole += (whole.empty() ? "" : ", ") + Format("%.0f ", count) + key.substr(13);
    if (!whole.empty()) AddNote(label + ": PASSES OF THE WHOLE TREE during the writes: " + whole);
    AddRow({label + ": CPU, quillmere-collect, write to copy (median / worst)", MedianWorst(f.real.cpu),
            Ms(r["full_pass_cpu_median_s"]) + " a whole walk (after an overflow)",
            SmallRatio(Median(f.real.cpu) / r["full_pass_cpu_median_s"]), "<= " + Ms(kPassCpuGoal),
            Met(f.ran && Median(f.real.cpu) <= kPassCpuGoal)});
    AddRow({label + ": CPU of the pass, in-process watch (median / worst)",
            Ms(r["pass_cpu_median_s"]) + " / " + Ms(r["pass_cpu_max_s"]),
            Format("%.0f directories listed by a pass at most", r["pass_listed_directories_max"]), "-", "-", "-"});
    std::vector<double> all = f.real.latency;
    all.insert(all.end(), f.watch.latency.begin(), f.watch.latency.end());
    AddRow({label + ": write -> copy, quillmere-collect (median / worst)", MedianWorst(f.real.latency),
            MedianWorst(f.watch.latency) + " in-process watch", "-", "worst <= 1.15 s",
            Met(f.ran && f.real.lost == 0 && f.watch.lost == 0 && Max(all) <= kLatencyGoal)});
    AddNote(label + Format(": %.0f new files", o.largeWrites) + " in each run, " +
            Format("%.3f s apart", 1.5 + 1.0 / o.largeWrites) + ", each in another directory; " +
            std::to_string(f.real.lost + f.watch.lost) + " lost; " + Format("%.0f passes of the worker", r["passes"]) +
            Format(" copied %.0f files", r["copied"]));
    return f;
}

// ls -f reads a directory once without a stat of its entries: one listing.
void MeasureListing(const Options& o, const NewFileFigures& f, const std::string& label) {
    const std::string directory = kDirectory200k.Leaf(Tree(o, kDirectory200k.name), 0);
    std::vector<double> cpu, wall;
    for (int i = 0; i <= o.scanRounds; ++i) {
        const Outcome listed = Run({"ls", "-f", directory});
        if (i == 0) continue;
        cpu.push_back(listed.cpu);
        wall.push_back(listed.wall);
    }
    const double ours = Median(f.real.cpu);
    AddRow({label + ": CPU, quillmere-collect, write to copy, against one listing",
            MedianWorst(f.real.cpu) + Format(" (pass alone %.2f ms)", Get(f.watch.report, "pass_cpu_median_s") * 1e3),
            Ms(Median(cpu)) + " CPU of ls -f" + Format(" (%.1f ms wall)", Median(wall) * 1e3),
            SmallRatio(ours / Median(cpu)), "<= 1.00", Met(f.ran && ours <= Median(cpu))});
}

// inotifywait -r's arm: from its start to "Watches established." on its
// standard error; -1 when it is missing or never said so.
double InotifywaitArm(const std::string& tree) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    std::fflush(nullptr);
    const double start = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, 1);
        execlp("inotifywait", "inotifywait", "-r", "-m", "-e", "create", tree.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string said;
    double armed = -1;
    char buffer[4096];
    for (ssize_t n; armed < 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(n));
        if (said.find("Watches established") != std::string::npos) armed = Now() - start;
    }
    close(pipeFds[0]);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return armed;
}

struct MemoryFigures {
    std::map<std::string, double> now, fixed, epoch, shared;
};

// The arm and the first walk of the million files, whole process against
// find (plain, and with -newer, which stats every file as the first walk
// must) and against inotifywait -r's arm, the sides taking turns.
MemoryFigures MeasureFirstWalk(const Options& o, const NewFileFigures& million) {
    const std::string tree = Tree(o, kFiles1M.name), result = o.work + "/firstwalk-result";
    const std::string report = o.work + "/firstwalk-report", reference = o.work + "/find-reference";
    Emptied(result)();
    std::ofstream(reference) << "now\n";
    MemoryFigures memory;
    std::vector<double> ours, arm, walk, newer, plain, notify;
    const std::vector<std::function<void(bool)>> sides = {
        [&](bool timed) {
            const Outcome run = Run({g_self, "firstwalk", tree, result, report, "now"});
            if (!timed || run.status != 0) return;
            ours.push_back(run.wall);
            memory.now = ReadReport(report);
            arm.push_back(memory.now["arm_s"]);
            walk.push_back(memory.now["first_pass_s"]);
        },
        [&](bool timed) {
            const Outcome run = Run({"find", tree, "-newer", reference});
            if (timed) newer.push_back(run.wall);
        },
        [&](bool timed) {
            const Outcome run = Run({"find", tree});
            if (timed) plain.push_back(run.wall);
        },
        [&](bool timed) {
            const double t = InotifywaitArm(tree);
            if (timed && t > 0) notify.push_back(t);
        },
    };
    for (int round = 0; round <= o.largeRounds; ++round)
        for (size_t k = 0; k < sides.size(); ++k) sides[(k + static_cast<size_t>(round)) % sides.size()](round > 0);
    const std::string what = "arm + first walk of 1,000,000 files, whole process";
    if (ours.empty()) {
        AddNote("first walk: THE ARM AND FIRST WALK FAILED");
        CountMissed();
        return memory;
    }
    AddRow({what, Ms(Median(ours)), Ms(Median(newer)) + " find -newer", Ratio(Median(ours) / Median(newer)), "<= 1.00",
            Met(Median(ours) <= Median(newer))});
    AddRow({what + ", against plain find", Ms(Median(ours)), Ms(Median(plain)) + " find (no stat of files)",
            Ratio(Median(ours) / Median(plain)), "-", "-"});
    if (notify.empty()) {
        AddNote("first walk: inotifywait (inotify-tools) is missing or never armed: no comparison with its arm");
    } else {
        AddRow({what + ", against inotifywait -r's arm", Ms(Median(ours)), Ms(Median(notify)) + " inotifywait -r",
                Ratio(Median(ours) / Median(notify)), "<= 1.00", Met(Median(ours) <= Median(notify))});
    }
    AddRow({"1,000,000 files: the arm / the first walk, in-process", Ms(Median(arm)) + " / " + Ms(Median(walk)),
            Ms(million.real.toWatching) + " / " + Ms(million.real.toFirstCopy) +
                " quillmere-collect: start to its armed line / to a copy after its first walk",
            "-", "-", "-"});
    AddNote(Format("first walk: %.0f round", o.largeRounds) + (o.largeRounds == 1 ? "" : "s") +
            " after a warm-up, the sides in turn; the tree holds " +
            Format("%.0f directories", memory.now["directories"]) + Format(", %.0f watched", memory.now["watched"]));

    // The same tree with a tenth of its files written since the reference,
    // and with all of them.
    for (auto [name, figures] : {std::make_pair("fixed", &memory.fixed), std::make_pair("epoch", &memory.epoch)}) {
        Emptied(result)();
        if (Run({g_self, "firstwalk", tree, result, report, name}).status == 0) *figures = ReadReport(report);
    }
    // A million candidates that share a hundred names.
    Emptied(result)();
    if (Run({g_self, "firstwalk", Tree(o, kShared1M.name), result, report, "fixed"}).status == 0)
        memory.shared = ReadReport(report);
    Emptied(result)();
    return memory;
}

double IndexBytes(std::map<std::string, double>& r) { return r["walked_heap_bytes"] - r["armed_heap_bytes"]; }

void ReportMemory(MemoryFigures& m) {
    if (m.now.empty()) return;
    const double directories = m.now["directories"];
    const double peak = m.now["walked_peak_kib"];
    AddRow({"memory at 1,000,000 files, nothing written since: peak resident", MiB(peak),
            Format("index %.0f B", IndexBytes(m.now) / directories) +
                Format(", watch %.0f B per directory",
                       (m.now["armed_heap_bytes"] - m.now["before_heap_bytes"]) / m.now["watched"]),
            "-", "<= 64 MiB", Met(peak <= 64 * 1024)});
    // A tenth of a million files written since the start is a day's work
    // in a large tree, held to 48 MiB at the peak; every file of it written
    // since shows what a candidate of a name of its own costs, each copied
    // (the files are empty, and empty files are collected). What a pass
    // holds after it is the index and a record of each copy.
    struct Variant {
        const char* label;
        std::map<std::string, double>* figures;
        bool bounded;
    };
    for (const Variant& variant : {Variant{"a tenth written since", &m.fixed, true},
                                   Variant{"every file written since", &m.epoch, false}}) {
        const char* label = variant.label;
        std::map<std::string, double>* r = variant.figures;
        if (r->empty()) {
            AddNote(std::string("memory, ") + label + ": THE RUN FAILED");
            CountMissed();
            continue;
        }
        const double candidates = (*r)["candidates"];
        const double perCandidate = (IndexBytes(*r) - IndexBytes(m.now)) / candidates;
        AddRow({std::string("memory at 1,000,000 files, ") + label +
                    Format(" (%.0f candidates, each copied): peak resident", candidates),
                MiB((*r)["walked_peak_kib"]),
                Format("held: %.0f B per candidate, index and copy record", perCandidate) +
                    Format(", %.1f MiB resident after the pass", (*r)["walked_rss_kib"] / 1024),
                "-", variant.bounded ? "<= 48 MiB" : "-",
                variant.bounded ? Met((*r)["walked_peak_kib"] <= 48 * 1024) : "-"});
    }
    // A million candidates of a hundred names: a candidate alone, its
    // name's cost spread over 10,000 of them, at most 100 bytes held; the
    // peak above the arm is shown beside it.
    std::map<std::string, double>& r = m.shared;
    if (r.empty()) {
        AddNote("memory, a million candidates of shared names: THE RUN FAILED");
        CountMissed();
        return;
    }
    const double candidates = r["candidates"];
    const double held = (IndexBytes(r) - IndexBytes(m.now)) / candidates;
    const double peakAbove = ((r["walked_peak_kib"] - r["armed_rss_kib"]) * 1024 - IndexBytes(m.now)) / candidates;
    AddRow({Format("memory, %.0f candidates of 100 names: held per candidate", candidates),
            Format("%.0f B", held),
            Format("peak %.1f MiB resident", r["walked_peak_kib"] / 1024) +
                Format(", %.0f B per candidate above the arm", peakAbove),
            "-", "<= 100 B", Met(held <= 100)});
}

}  // namespace

void MeasureLargeTrees(const Options& o, const std::string& collectCommand) {
    const NewFileFigures million = MeasureNewFile(o, kFiles1M, collectCommand, "one new file in 1,000,000 files");
    const NewFileFigures tenth = MeasureNewFile(o, kFiles100k, collectCommand, "one new file in 100,000 files");
    // The passes' own processor time, beside the program's over the span
    // from a write to its copy.
    const double millionPass = Get(million.watch.report, "pass_cpu_median_s"),
                 tenthPass = Get(tenth.watch.report, "pass_cpu_median_s");
    AddRow({"one new file: CPU of the pass at 1,000,000 files against 100,000",
            Ms(millionPass) + Format(" (program %.2f ms)", Median(million.real.cpu) * 1e3),
            Ms(tenthPass) + Format(" (program %.2f ms) at 100,000", Median(tenth.real.cpu) * 1e3),
            Ratio(millionPass / tenthPass), "-", "-"});
    AddRow(
        {"a whole walk (after an overflow): CPU at 1,000,000 files against 100,000",
         Ms(Get(million.watch.report, "full_pass_cpu_median_s")),
         Ms(Get(tenth.watch.report, "full_pass_cpu_median_s")) + " at 100,000",
         Ratio(Get(million.watch.report, "full_pass_cpu_median_s") / Get(tenth.watch.report, "full_pass_cpu_median_s")),
         "-", "-"});
    const std::string wide = "one new file in a directory of 200,000 files";
    const NewFileFigures directory = MeasureNewFile(o, kDirectory200k, collectCommand, wide);
    MeasureListing(o, directory, wide);
    MemoryFigures memory = MeasureFirstWalk(o, million);
    ReportMemory(memory);
}

}  // namespace qmbench
