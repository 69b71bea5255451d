#include "collector_driver.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qmbench {
namespace {

namespace fs = std::filesystem;

// The copies alone, as cp is timed: the tree is walked in the measuring
// process before the pass, so the pass copies what its index holds, as cp
// copies what its list names. That walk would weigh on a whole-process time,
// so ours is the pass timed in-process plus what a start of this program
// costs on its own, against cp's whole process; each side net of its start
// is shown beside it.
// A ratioGoal of 0: shown without a goal.
void MeasureCopies(const Options& o, const char* name, const char* label, double ratioGoal, int workers) {
    const std::string tree = Tree(o, name);
    const std::string list = o.work + "/list-ours-" + name;
    if (!fs::exists(list)) Run({g_self, "scan", tree}, list);
    const std::vector<std::string> paths = Lines(list);
    const std::string oursDir = o.work + "/collect-ours", cpDir = o.work + "/collect-cp";
    const std::string report = o.work + "/collect-report";
    std::vector<double> passTime, passPeak, copied;
    Side a{"collector",
           {g_self, "collect", tree, oursDir, report, std::to_string(workers), "prewalked"},
           Emptied(oursDir),
           [&] {
               auto r = ReadReport(report);
               passTime.push_back(r["pass_s"]);
               passPeak.push_back(r["pass_peak_kib"]);
               copied.push_back(r["copied"]);
               Emptied(oursDir)();
           },
           {},
           {}};
    Args cp = {"cp", "-t", cpDir};
    cp.insert(cp.end(), paths.begin(), paths.end());
    Side b{"cp", cp, Emptied(cpDir), Emptied(cpDir), {}, {}};
    Alternate({&a, &b}, o.copyRounds);
    for (Side* side : {&a, &b}) {
        side->before();
        Run(side->argv);
    }
    Side aStart{"ours, nothing to do", {g_self, "start"}, {}, {}, {}, {}};
    Side bStart{"cp --version", {"cp", "--version"}, {}, {}, {}, {}};
    Alternate({&aStart, &bStart}, o.copyRounds);
    passTime.erase(passTime.begin());  // the warm-up
    passPeak.erase(passPeak.begin());
    copied.erase(copied.begin());
    size_t files = 0;
    const bool same = SameFiles(oursDir, cpDir, files) && Min(copied) == static_cast<double>(paths.size());
    const std::string on = Format(" on %.0f worker", workers) + (workers == 1 ? "" : "s");
    AddNote(std::string("collector, copies of ") + label + on + ": " +
            (same ? "the result holds the same " + std::to_string(files) + " files, byte for byte, as cp's"
                  : "RESULT DIFFERS from cp's"));
    if (!same) CountMissed();
    const double ours = Median(passTime) + Median(aStart.wall);
    const double ratio = ours / Median(b.wall);
    AddRow({std::string("collector: copies of ") + label + on + " vs cp",
            Ms(ours) + Format(" (pass %.1f ms", Median(passTime) * 1e3) +
                Format(" + start %.1f ms)", Median(aStart.wall) * 1e3),
            Ms(Median(b.wall)) + " cp", Ratio(ratio), ratioGoal > 0 ? Format("<= %.2f", ratioGoal) : "-",
            ratioGoal > 0 ? Met(ratio <= ratioGoal) : "-"});
    const double cpNet = Median(b.wall) - Median(bStart.wall);
    AddRow({std::string("collector: copies of ") + label + on + ", net of each side's start / peak memory",
            Ms(Median(passTime)) + " / " + MiB(Max(passPeak)),
            Ms(cpNet) + Format(" cp (start %.1f ms)", Median(bStart.wall) * 1e3), Ratio(Median(passTime) / cpNet), "-",
            "-"});
}

void MeasurePeak(const Options& o) {
    const std::string tree = Tree(o, "huge");
    const std::string oursDir = o.work + "/collect-ours", cpDir = o.work + "/collect-cp";
    const std::string report = o.work + "/collect-report";
    std::vector<double> peak;
    Side a{"collector",
           {g_self, "collect", tree, oursDir, report, "1"},
           Emptied(oursDir),
           [&] {
               peak.push_back(ReadReport(report)["pass_peak_kib"]);
               Emptied(oursDir)();
           },
           {},
           {}};
    Side b{"cp", {"cp", "-t", cpDir, tree + "/huge.bin"}, Emptied(cpDir), Emptied(cpDir), {}, {}};
    Alternate({&a, &b}, o.quick ? 1 : 2);
    peak.erase(peak.begin());
    AddRow({"collector: peak memory of a pass with a 3 GiB file", MiB(Max(peak)),
            MiB(Median(b.maxRss)) + " cp's whole process", "-", "< 16 MiB", Met(Max(peak) < 16 * 1024)});
    AddRow({"collector: the pass with the 3 GiB file, whole process", Ms(Median(a.wall)), Ms(Median(b.wall)) + " cp",
            Ratio(Median(a.wall) / Median(b.wall)), "-", "-"});
}

void MeasureOneByte(const Options& o) {
    const std::string dirty = o.fixtures + "/.dirty-small";
    std::ofstream(dirty) << "the one-byte run rewrites a byte and restores its times\n";
    const std::string result = o.work + "/collect-ours", report = o.work + "/collect-report";
    const std::string file = Tree(o, "T2") + "/m0/mb000.bin";
    Emptied(result)();
    const Outcome run = Run({g_self, "collectchange", Tree(o, "T2"), result, file, report});
    if (run.status == 0) fs::remove(dirty);
    Emptied(result)();
    auto r = ReadReport(report);
    const bool once = run.status == 0 && r["copied"] == 1 && r["bytes"] == static_cast<double>(fs::file_size(file));
    AddRow({"collector: a one-byte write with T2 collected, the pass",
            Ms(r["pass_s"]) + Format(", %.0f file", r["copied"]) + ", " + MiB(r["bytes"] / 1024) + " written",
            Ms(r["scan_s"]) + " a whole walk alone", Ratio(r["pass_s"] / r["scan_s"]), "that one file copied",
            Met(once)});
}

// A build writes files at a steady pace into a tree that a collector
// watches: what the collector writes against what the build wrote. The
// reference watcher copies each file when it is closed after a write, the
// least a watcher can copy.
void MeasureBuild(const Options& o, const std::string& collectCommand) {
    const int files = o.quick ? 60 : 120;
    const double seconds = o.quick ? 10 : 30;
    const double size = 2 << 20;
    const std::string tree = o.work + "/build-tree", result = o.work + "/build-result";
    auto collecting = [&](const Args& watcher) {
        Emptied(tree)();
        Emptied(result)();
        const double start = Now();
        const pid_t watching = Spawn(watcher, "/dev/null");
        sleep(2);  // its watches are in place
        const Outcome build =
            Run({g_self, "build", tree, std::to_string(files), std::to_string(size), Format("%.0f", seconds)});
        sleep(3);  // the last pass, or the last copies
        kill(watching, SIGTERM);
        Outcome watched = Wait(watching, start);
        // Every file there, whole.
        int whole = 0;
        for (const auto& entry : fs::directory_iterator(result))
            whole += entry.is_regular_file() && entry.file_size() == static_cast<uintmax_t>(size) ? 1 : 0;
        if (whole != files) watched.status = -1;
        return std::make_pair(build, watched);
    };
    const auto ours = collecting({collectCommand, "--quiet", tree, result});
    const std::string script =
        "inotifywait -q -m -r -e close_write --format '%w%f' \"$1\" | while IFS= read -r f; do cp -f -- \"$f\" "
        "\"$2\"/; "
        "done & trap 'pkill -TERM -P $$ -x inotifywait' TERM; wait; wait";
    const auto reference = collecting({"bash", "-c", script, "bash", tree, result});
    const double built = static_cast<double>(files) * size;
    const double ratio = ours.second.writtenBytes / built, referenceRatio = reference.second.writtenBytes / built;
    AddRow({"collector: bytes written while a build writes, / the build's",
            MiB(ours.second.writtenBytes / 1024) + Format(" (%.2f)", ratio),
            MiB(reference.second.writtenBytes / 1024) + Format(" (%.2f) inotifywait + cp", referenceRatio),
            Ratio(ratio), "<= 1.05", Met(ours.second.status >= 0 && ratio <= 1.05)});
    if (ours.second.status < 0) AddNote("build: THE COLLECTOR LEFT FILES MISSING OR SHORT in its result directory");
    if (reference.second.status < 0)
        AddNote(
            "build: the reference watcher (inotifywait + cp) left files missing or short: its copies race the "
            "build's next write and its stop");
    AddNote(Format("build: %.0f files", files) + Format(" of 2 MiB over %.0f s", seconds) +
            ", written in pieces of 256 KiB; bytes written are what the watcher's processes sent to storage "
            "(wait4's blocks out)");
}

// What a poll costs on a tree where nothing changed, against the one
// command that answers the same question.
void MeasurePoll(const Options& o) {
    const std::string tree = Tree(o, "T1"), result = o.work + "/collect-ours", report = o.work + "/poll-report";
    const std::string reference = o.work + "/poll-reference";
    Emptied(result)();
    std::ofstream(reference) << "now\n";
    std::vector<double> ours, find;
    const int rounds = o.scanRounds;
    for (int i = 0; i <= rounds; ++i) {
        const Outcome pass = Run({g_self, "poll", tree, result, report});
        const Outcome found = Run({"find", tree, "-newer", reference});
        if (i == 0 || pass.status != 0) continue;  // the warm-up
        ours.push_back(ReadReport(report)["pass_cpu_s"]);
        find.push_back(found.cpu);
    }
    if (ours.empty()) {
        AddNote("poll: THE POLL FAILED");
        CountMissed();
        return;
    }
    const double ratio = Median(ours) / Median(find);
    AddRow({"collector: CPU of a whole walk of T1 (a poll; after an overflow), nothing changed", Ms(Median(ours)),
            Ms(Median(find)) + " find -newer", Ratio(ratio), "<= 1.00", Met(ratio <= 1.0)});
}

bool IsMountPoint(const std::string& path) {
    struct stat self, parent;
    return stat(path.c_str(), &self) == 0 && stat((path + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

// A write beneath a FUSE mount, which inotify on the mount never hears: the
// time until the watch's poll has collected it, with inotifywait's events on
// the same mount beside it.
void MeasureFuse(const Options& o, const std::string& collectCommand) {
    const std::string source = o.work + "/fuse-source", mount = o.work + "/fuse-mount";
    const std::string result = o.work + "/fuse-result", heard = o.work + "/fuse-heard";
    for (const std::string& dir : {source, mount, result}) Emptied(dir)();
    const pid_t bindfs = Spawn({"bindfs", "-f", source, mount}, "/dev/null");
    for (int i = 0; i < 500 && !IsMountPoint(mount); ++i) usleep(10000);
    if (!IsMountPoint(mount)) {
        AddNote("fuse: bindfs could not mount a FUSE mirror (root and /dev/fuse are needed): not measured");
        kill(bindfs, SIGTERM);
        Wait(bindfs, Now());
        return;
    }
    const double start = Now();
    const pid_t watching = Spawn({collectCommand, "--quiet", mount, result}, "/dev/null");
    const pid_t listening =
        Spawn({"inotifywait", "-q", "-m", "-r", "-e", "close_write", "--format", "%f", mount}, heard);
    sleep(2);  // the watches are in place
    std::vector<double> latency;
    const int writes = o.quick ? 5 : 15;
    bool all = true;
    for (int i = 0; i < writes; ++i) {
        const std::string name = "w" + std::to_string(i) + ".txt";
        std::ofstream(source + "/" + name) << "written beneath the mount " << i << "\n";
        const double written = Now();
        while (!fs::exists(result + "/" + name) && Now() - written < 10) usleep(5000);
        if (!fs::exists(result + "/" + name)) all = false;
        latency.push_back(Now() - written);
        usleep(static_cast<useconds_t>(300000 + 97000 * (i % 7)));  // not in step with the poll
    }
    kill(watching, SIGTERM);
    kill(listening, SIGTERM);
    Wait(watching, start);
    Wait(listening, start);
    Run({"umount", mount});
    Wait(bindfs, start);
    const size_t events = Lines(heard).size();
    const double goal = 2.0 + 1.0;  // the interval, and a tick for the pass
    AddRow({"collector: a write beneath a FUSE mount, until collected (median / worst)",
            Ms(Median(latency)) + " / " + Ms(Max(latency)),
            std::to_string(events) + " of " + std::to_string(writes) + " heard by inotifywait -r", "-",
            "<= 2 s poll + 1 s tick", Met(all && Max(latency) <= goal)});
}

}  // namespace

void MeasureCollector(const Options& o, const std::string& collectCommand) {
    // The goal for many small copies is the program's, on its four
    // workers; one worker makes the same calls per file as cp and more
    // (the temporary file and its link), and is shown beside it.
    for (int workers : {1, 4}) {
        MeasureCopies(o, "T2", "T2", 1.00, workers);
        MeasureCopies(o, "T1", "the changed 1 % of T1", workers == 1 ? 0.0 : 0.60, workers);
    }
    MeasurePeak(o);
    MeasureOneByte(o);
    MeasureBuild(o, collectCommand);
    MeasurePoll(o);
    MeasureFuse(o, collectCommand);
}

}  // namespace qmbench
