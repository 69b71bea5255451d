// The Linux programs at the kernel's pace, each beside its reference in the
// same run:
//  - write to copy: quillmere-collect and the pipeline of inotifywait -m -r
//    -e close_write and cp (a shell that copies each file it hears closed,
//    one cp a file) watch the same large tree at once; each write, a small
//    file made in another leaf directory each time, is timed from just
//    before its open to its copy's arrival in each result directory, both
//    read in one poll (inotify on them: our copy is linked in whole, cp's
//    is whole at its close). The writes come one after another, each once
//    both copies are there and 20 ms more. Median and 99th percentile, at
//    100,000 and 1,000,000 files; and each watcher's peak resident memory
//    over the run (quillmere-collect's VmHWM, inotifywait's);
//  - idle: quillmere-collect and inotifywait -m -r watch a small tree in
//    which nothing is written for 20 s, while a file is made and removed
//    every 10 ms in the tree's parent directory; each process's context
//    switches over those 20 s are its wake-ups (a process that sleeps in
//    one poll() switches once for each time it is woken), with its
//    processor time beside them. Both in mount namespaces of their own,
//    which other work's mounts do not reach;
//  - growing files: three files of 200 MiB written 1 MiB at a time every
//    25 ms, each kept open until its last piece: the bytes quillmere-collect
//    copied (its totals line) against the bytes written, and every copy
//    whole.
#include "pace_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Arrivals.h"
#include "LargeTrees.h"

namespace qmbench {
namespace {

namespace fs = std::filesystem;

constexpr double kArrivalDeadline = 15;  // seconds, after which a write counts as lost
constexpr double kStartDeadline = 600;   // for an arm and a first walk
constexpr double kMedianGoal = 1.0;      // our median against the pipeline's
constexpr double kTailGoal = 3.0;        // our 99th percentile against the pipeline's median
constexpr double kIdleSeconds = 20;
constexpr double kBusyPeriod = 0.010;
constexpr double kGrowthGoal = 1.05;

// inotifywait hears each close after a write, and a shell copies the file
// with cp; what inotifywait says on standard error goes to $3.
const char* const kPipeline =
    "inotifywait -m -r -e close_write --format '%w%f' \"$1\" 2>\"$3\" | "
    "while IFS= read -r f; do cp -f -- \"$f\" \"$2\"/; done & "
    "trap 'pkill -TERM -P $$ -x inotifywait' TERM; wait; wait";

double Percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<size_t>(std::ceil(share * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<size_t>(at, 1)) - 1];
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the file at path holds text.
bool WaitUntilHolds(const std::string& path, const std::string& text, double deadline) {
    while (Now() < deadline) {
        if (ReadAll(path).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

bool WriteNewFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && whole;
}

// A figure of a process's /proc/PID/status ("VmHWM", in KiB); -1 without.
double StatusValue(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atof(line.c_str() + key.size() + 1);
    return -1;
}

// The context switches of every thread of a process, and its processor time.
struct Activity {
    double switches = 0;
    double cpu = 0;  // seconds
};
Activity ActivityOf(pid_t pid) {
    Activity activity;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        const std::string status = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status";
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                activity.switches += std::atof(line.c_str() + line.find(':') + 1);
        std::ifstream sched(task.path() / "schedstat");
        double nanoseconds = 0;
        if (sched >> nanoseconds) activity.cpu += nanoseconds * 1e-9;
    }
    return activity;
}

// The child of parent whose command is comm; -1 for none.
pid_t ChildNamed(pid_t parent, const std::string& comm) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        if (pid <= 0) continue;
        const std::string stat = ReadAll(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm) return pid;
    }
    return -1;
}

std::string PaceName(int i) { return "qm-pace-" + std::to_string(i) + ".txt"; }

// Where write i goes: a leaf spread over the tree, another one each time.
std::string PaceDirectory(const std::string& root, const LargeTree& shape, int i) {
    return shape.Leaf(root, static_cast<int>((static_cast<long>(i) * 7919 + 13) % shape.Leaves()));
}

void RemovePaceWrites(const std::string& root, const LargeTree& shape, int writes) {
    for (int i = -1; i < writes; ++i) unlink((PaceDirectory(root, shape, i + 1) + "/" + PaceName(i)).c_str());
}

struct WriteToCopy {
    std::vector<double> ours, theirs;  // seconds from a write to its copy
    int oursLost = 0, theirsLost = 0;
    double oursPeakKiB = 0, theirsPeakKiB = 0;
    bool ran = false;
};

WriteToCopy RunWriteToCopy(const Options& o, const LargeTree& shape, const std::string& collectCommand) {
    const std::string tree = Tree(o, shape.name);
    const std::string oursDir = o.work + "/pace-ours", theirsDir = o.work + "/pace-theirs";
    const std::string out = o.work + "/pace-out", said = o.work + "/pace-inotifywait";
    const int writes = o.quick ? 60 : 200;
    WriteToCopy run;
    Emptied(oursDir)();
    Emptied(theirsDir)();
    fs::remove(said);
    RemovePaceWrites(tree, shape, writes);
    Arrivals ours(oursDir), theirs(theirsDir, IN_CLOSE_WRITE);
    if (!ours.Ok() || !theirs.Ok()) return run;
    const double start = Now();
    const pid_t collect = Spawn({collectCommand, tree, oursDir}, out);
    const pid_t pipeline = Spawn({"bash", "-c", kPipeline, "bash", tree, theirsDir, said}, "/dev/null");
    bool armed = WaitUntilHolds(out, "Watching", start + kStartDeadline) &&
                 WaitUntilHolds(said, "Watches established", start + kStartDeadline);
    // A file written now is copied once the first walk is done.
    if (armed) {
        const std::string primer = PaceName(-1);
        armed = WriteNewFile(PaceDirectory(tree, shape, 0) + "/" + primer, "primer\n") &&
                ours.WaitFor(primer, Now() + kStartDeadline) > 0 && theirs.WaitFor(primer, Now() + kStartDeadline) > 0;
    }
    for (int i = 0; armed && i < writes; ++i) {
        const std::string name = PaceName(i);
        const double written = Now();
        if (!WriteNewFile(PaceDirectory(tree, shape, i + 1) + "/" + name, "new file " + std::to_string(i) + "\n"))
            break;
        const double deadline = written + kArrivalDeadline;
        while ((ours.Seen(name) < 0 || theirs.Seen(name) < 0) && Arrivals::ReadAny({&ours, &theirs}, deadline)) {
        }
        if (ours.Seen(name) < 0)
            ++run.oursLost;
        else
            run.ours.push_back(ours.Seen(name) - written);
        if (theirs.Seen(name) < 0)
            ++run.theirsLost;
        else
            run.theirs.push_back(theirs.Seen(name) - written);
        usleep(20000);
    }
    run.oursPeakKiB = StatusValue(collect, "VmHWM");
    const pid_t inotifywait = ChildNamed(pipeline, "inotifywait");
    run.theirsPeakKiB = inotifywait > 0 ? StatusValue(inotifywait, "VmHWM") : -1;
    kill(collect, SIGTERM);
    kill(pipeline, SIGTERM);
    const Outcome collected = Wait(collect, start);
    Wait(pipeline, start);
    RemovePaceWrites(tree, shape, writes);
    run.ran = armed && collected.status == 0 &&
              run.ours.size() + static_cast<size_t>(run.oursLost) == static_cast<size_t>(writes);
    return run;
}

void MeasureWriteToCopy(const Options& o, const LargeTree& shape, const std::string& collectCommand,
                        const std::string& label) {
    const WriteToCopy run = RunWriteToCopy(o, shape, collectCommand);
    if (!run.ran) {
        AddNote(label + ": THE RUN FAILED");
        CountMissed();
        return;
    }
    const double oursMedian = Median(run.ours), theirsMedian = Median(run.theirs);
    const double oursTail = Percentile(run.ours, 0.99), theirsTail = Percentile(run.theirs, 0.99);
    const bool none = run.oursLost == 0;
    AddRow({label + ": write -> copy, median", Ms(oursMedian), Ms(theirsMedian) + " inotifywait + cp",
            Ratio(oursMedian / theirsMedian), Format("<= %.2f", kMedianGoal),
            Met(none && oursMedian <= kMedianGoal * theirsMedian)});
    AddRow({label + ": write -> copy, 99th percentile", Ms(oursTail),
            Ms(theirsTail) + " inotifywait + cp (its median " + Ms(theirsMedian) + ")", Ratio(oursTail / theirsMedian),
            Format("<= %.2f x its median", kTailGoal), Met(none && oursTail <= kTailGoal * theirsMedian)});
    AddRow({label + ": peak resident memory of the watcher", MiB(run.oursPeakKiB),
            MiB(run.theirsPeakKiB) + " inotifywait", Ratio(run.oursPeakKiB / run.theirsPeakKiB), "-", "-"});
    AddNote(label + Format(": %.0f writes", static_cast<double>(run.ours.size() + run.oursLost)) +
            ", one after another, each a small file in another leaf directory, both watchers on the tree at once; " +
            std::to_string(run.oursLost) + " lost by quillmere-collect, " + std::to_string(run.theirsLost) +
            " by inotifywait + cp");
}

void MeasureIdleWakeups(const Options& o, const std::string& collectCommand) {
    const std::string parent = o.work + "/busy-parent", tree = parent + "/tree";
    const std::string result = o.work + "/idle-result", out = o.work + "/idle-out", said = o.work + "/idle-inotifywait";
    Emptied(parent)();
    Emptied(result)();
    fs::remove(said);
    fs::create_directories(tree + "/a/b");
    WriteNewFile(tree + "/a/b/old.txt", "old\n");
    const double start = Now();
    const pid_t ours = Spawn(InMountNamespace({collectCommand, tree, result}), out);
    const pid_t theirs = Spawn(
        InMountNamespace({"bash", "-c", "exec inotifywait -m -r -e close_write \"$1\" 2>\"$2\"", "bash", tree, said}),
        "/dev/null");
    const bool armed = WaitUntilHolds(out, "Watching", start + kStartDeadline) &&
                       WaitUntilHolds(said, "Watches established", start + kStartDeadline);
    // The first pass, and what the start itself wakes for, are over.
    sleep(1);
    const Activity oursBefore = ActivityOf(ours), theirsBefore = ActivityOf(theirs);
    const std::string busy = parent + "/busy";
    const double busyStart = Now();
    int made = 0;
    for (double next = busyStart; Now() < busyStart + kIdleSeconds; next += kBusyPeriod) {
        const double left = next - Now();
        if (left > 0) usleep(static_cast<useconds_t>(left * 1e6));
        if (WriteNewFile(busy, "beside the tree\n") && unlink(busy.c_str()) == 0) ++made;
    }
    const Activity oursAfter = ActivityOf(ours), theirsAfter = ActivityOf(theirs);
    kill(ours, SIGTERM);
    kill(theirs, SIGTERM);
    const Outcome stopped = Wait(ours, start);
    Wait(theirs, start);
    const double oursWakes = oursAfter.switches - oursBefore.switches;
    const double theirsWakes = theirsAfter.switches - theirsBefore.switches;
    const bool ran = armed && stopped.status == 0;
    if (!ran) {
        AddNote("idle: THE RUN FAILED");
        CountMissed();
        return;
    }
    AddRow({Format("idle %.0f s beside a busy parent directory: wake-ups", kIdleSeconds),
            Format("%.0f", oursWakes) + " (CPU " + Us(oursAfter.cpu - oursBefore.cpu) + ")",
            Format("%.0f", theirsWakes) + " inotifywait -m -r (CPU " + Us(theirsAfter.cpu - theirsBefore.cpu) + ")",
            "-", "<= inotifywait's", Met(oursWakes <= theirsWakes)});
    AddNote(Format("idle: %.0f files made and removed", made) + " in the tree's parent directory; " +
            MountNamespaceNote());
}

void MeasureGrowingFiles(const Options& o, const std::string& collectCommand) {
    const std::string tree = o.work + "/grow-tree", result = o.work + "/grow-result", out = o.work + "/grow-out";
    constexpr int kFiles = 3;
    constexpr size_t kPiece = 1 << 20;
    constexpr double kPeriod = 0.025;
    const int pieces = o.quick ? 64 : 200;
    Emptied(tree)();
    Emptied(result)();
    const double start = Now();
    const pid_t ours = Spawn({collectCommand, tree, result}, out);
    bool ran = WaitUntilHolds(out, "Watching", start + kStartDeadline);
    std::vector<int> fds;
    for (int f = 0; ran && f < kFiles; ++f) {
        fds.push_back(open((tree + "/growing" + std::to_string(f) + ".bin").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ran = fds.back() >= 0;
    }
    std::vector<char> piece(kPiece);
    const double writing = Now();
    for (int step = 0; ran && step < pieces; ++step) {
        for (int f = 0; ran && f < kFiles; ++f) {
            std::memset(piece.data(), 'a' + (step + f) % 26, piece.size());
            ran = write(fds[static_cast<size_t>(f)], piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        }
        const double left = writing + (step + 1) * kPeriod - Now();
        if (left > 0) usleep(static_cast<useconds_t>(left * 1e6));
    }
    for (const int fd : fds)
        if (fd >= 0) close(fd);
    // Every copy whole, once the last close has been heard.
    size_t same = 0;
    const double deadline = Now() + 60;
    while (ran && Now() < deadline && !(SameFiles(tree, result, same) && same == kFiles)) usleep(50000);
    kill(ours, SIGTERM);
    const Outcome stopped = Wait(ours, start);
    const bool whole = ran && SameFiles(tree, result, same) && same == kFiles;
    std::smatch copied;
    const std::string said = ReadAll(out);
    const bool told = std::regex_search(said, copied, std::regex("([0-9]+) bytes in all"));
    const double bytes = told ? std::atof(copied[1].str().c_str()) : 0;
    const double written = static_cast<double>(kFiles) * pieces * kPiece;
    if (!whole || stopped.status != 0 || !told) AddNote("growing files: THE COPIES ARE NOT WHOLE, OR THE RUN FAILED");
    AddRow({"growing files: bytes copied, / bytes written", MiB(bytes / 1024) + Format(" (%.2f)", bytes / written),
            MiB(written / 1024) + " written", Ratio(bytes / written), Format("<= %.2f, every copy whole", kGrowthGoal),
            Met(whole && stopped.status == 0 && told && bytes <= kGrowthGoal * written)});
    AddNote(Format("growing files: %.0f files of ", kFiles) + Format("%.0f MiB", pieces) +
            ", written 1 MiB at a time every 25 ms, each kept open until its last piece");
    Emptied(tree)();
    Emptied(result)();
}

}  // namespace

void MeasurePace(const Options& o, const std::string& collectCommand) {
    MeasureWriteToCopy(o, kFiles100k, collectCommand, "events: 100,000 files");
    MeasureWriteToCopy(o, kFiles1M, collectCommand, "events: 1,000,000 files");
    MeasureIdleWakeups(o, collectCommand);
    MeasureGrowingFiles(o, collectCommand);
}

}  // namespace qmbench
