// The measuring workers of the Linux collector, each a process of its own
// started by the driver: one pass (over a walk of its own, or over an index
// walked before it, to time the copies alone as cp is timed), a pass after a
// one-byte change with the tree already collected, a poll of a tree where
// nothing changed, and a build that writes files at a steady pace while a
// collector watches.
#include "collector_workers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "Collector.h"
#include "FileClock.h"
#include "HeldDirectory.h"
#include "PathLookup.h"
#include "SingleThreadWatch.h"
#include "workers.h"

namespace qmbench {
namespace {

constexpr int64_t kNanoseconds = 1000000000;  // in a second
// The fixtures' files written after the reference second: what the whole-
// second rule of the other scans and cp's list hold, at the nanosecond.
constexpr int64_t kAfterReferenceSecond = (kReferenceTime + 1) * kNanoseconds;

// The collector with the tree's walk made before the pass: the pass then
// copies what the index holds, as cp copies what its list holds.
class PrewalkedCollector : public Collector {
public:
    TreeIndex prewalked;

protected:
    WalkEnding UpdateIndex(TreeIndex& index, const HeldDirectory&, const ChangeSet*, const WalkRules&,
                           std::set<std::string>& touched) override {
        index = std::move(prewalked);
        for (const std::string& name : index.Names()) touched.insert(name);
        return WalkEnding::complete;
    }
};

void Put(FILE* report, const char* key, double value) { std::fprintf(report, "%s %.9g\n", key, value); }

// collect TREE RESULT REPORT WORKERS [prewalked]: one pass of the files
// written after the reference second, its copies on WORKERS workers; with
// "prewalked" the tree is walked before the timed pass.
int Collect(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const std::string tree = argv[0];
    const bool prewalk = argc == 5 && std::strcmp(argv[4], "prewalked") == 0;
    if (argc == 5 && !prewalk) return 2;
    PrewalkedCollector prewalked;
    Collector plain;
    Collector& collector = prewalk ? static_cast<Collector&>(prewalked) : plain;
    collector.SetCopyWorkers(std::atoi(argv[3]));
    if (prewalk) {
        HeldDirectory root;
        if (root.Open(tree, kLookupNoLinks) != 0) return 1;
        const Exclusions none;
        const WalkRules rules{kAfterReferenceSecond, &none, FileIdentity(), {}};
        std::set<std::string> touched;
        if (prewalked.prewalked.Rebuild(root, rules, touched) != WalkEnding::complete) return 1;
    }
    const PassRequest request = WholeTreePass(tree, argv[1], kAfterReferenceSecond);
    const long rssBefore = StatusKiB("VmRSS");
    ResetPeak();
    const double start = Now();
    const PassOutcome outcome = collector.Run(request);
    const double elapsed = Now() - start;
    FILE* report = std::fopen(argv[2], "w");
    if (report == nullptr) return 1;
    Put(report, "pass_s", elapsed);
    Put(report, "pass_peak_kib", static_cast<double>(StatusKiB("VmHWM") - rssBefore));
    Put(report, "copied", outcome.copied);
    Put(report, "bytes", static_cast<double>(outcome.bytes));
    std::fclose(report);
    return outcome.ending == PassOutcome::completed ? 0 : 1;
}

// collectchange TREE RESULT FILE REPORT: a watch collects the tree, FILE
// gets one byte rewritten with its own value (a change that only its times
// show), and the pass that follows is timed, beside a walk of the whole
// tree alone. FILE gets its times back.
int CollectChange(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string tree = argv[0], file = argv[2];
    SingleThreadWatch watch(kAfterReferenceSecond);
    if (!watch.ChooseTarget(tree) || !watch.ChooseResult(argv[1])) return 1;
    watch.Rearm();
    PassOutcome outcome;
    if (watch.IsDeadWatch() || !watch.Tick(nullptr, outcome) || outcome.ending != PassOutcome::completed) return 1;

    struct stat original;
    if (stat(file.c_str(), &original) != 0) return 1;
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    char byte = 0;
    if (fd < 0 || pread(fd, &byte, 1, 0) != 1 || pwrite(fd, &byte, 1, 0) != 1) return 1;
    close(fd);
    // The clock moves past the write, and the change has settled for its
    // pass, as in the programs.
    const int64_t written = FileTimeNow();
    const double deadline = Now() + 5;
    while ((FileTimeNow() <= written || !watch.IsPassDue()) && Now() < deadline) usleep(1000);

    double start = Now();
    outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
    watch.PassEnded(outcome);
    const double passTime = Now() - start;
    const bool passed = outcome.ending == PassOutcome::completed;

    HeldDirectory root;
    TreeIndex index;
    std::set<std::string> touched;
    const Exclusions none;
    const WalkRules rules{kAfterReferenceSecond, &none, FileIdentity(), {}};
    start = Now();
    if (root.Open(tree, kLookupNoLinks) == 0) index.Rebuild(root, rules, touched);
    const double walkTime = Now() - start;

    struct timespec times[2] = {original.st_atim, original.st_mtim};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    FILE* report = std::fopen(argv[3], "w");
    if (report == nullptr) return 1;
    Put(report, "pass_s", passTime);
    Put(report, "scan_s", walkTime);
    Put(report, "copied", outcome.copied);
    Put(report, "up_to_date", outcome.upToDate);
    Put(report, "bytes", static_cast<double>(outcome.bytes));
    std::fclose(report);
    return passed && outcome.ending == PassOutcome::completed ? 0 : 1;
}

double CpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// poll TREE RESULT REPORT: the pass a poll makes over a tree where nothing
// was written since the reference time (now), its processor time alone.
int Poll(int argc, char** argv) {
    if (argc != 3) return 2;
    const PassRequest request = WholeTreePass(argv[0], argv[1], FileTimeNow());
    Collector collector;
    // A poll comes after the first walk: the index holds the tree.
    if (collector.Run(request).ending != PassOutcome::completed) return 1;
    const double cpuBefore = CpuSeconds(), start = Now();
    const PassOutcome outcome = collector.Run(request);
    const double cpu = CpuSeconds() - cpuBefore, elapsed = Now() - start;
    FILE* report = std::fopen(argv[2], "w");
    if (report == nullptr) return 1;
    Put(report, "pass_cpu_s", cpu);
    Put(report, "pass_s", elapsed);
    Put(report, "listed", outcome.listed);
    std::fclose(report);
    return outcome.ending == PassOutcome::completed ? 0 : 1;
}

// build TREE FILES SIZE SECONDS: writes FILES files of SIZE bytes into TREE
// at an even pace over SECONDS, each in pieces of 256 KiB, as a compiler
// writes its objects.
int Build(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string tree = argv[0];
    const int files = std::atoi(argv[1]);
    const size_t size = static_cast<size_t>(std::atoll(argv[2]));
    const double seconds = std::atof(argv[3]);
    std::vector<char> piece(256 * 1024);
    const double start = Now();
    for (int i = 0; i < files; ++i) {
        const double due = start + seconds * i / files;
        while (Now() < due) usleep(1000);
        std::memset(piece.data(), 'a' + i % 26, piece.size());
        const std::string path = tree + "/obj" + std::to_string(i / 10) + "/part" + std::to_string(i) + ".o";
        mkdir((tree + "/obj" + std::to_string(i / 10)).c_str(), 0755);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        for (size_t done = 0; done < size; done += piece.size())
            if (write(fd, piece.data(), std::min(piece.size(), size - done)) < 0) return 1;
        close(fd);
    }
    return 0;
}

}  // namespace

int RunCollectorWorker(const std::string& mode, int argc, char** argv) {
    // What a start of this program costs, with nothing to do.
    if (mode == "start") return 0;
    if (mode == "collect") return Collect(argc, argv);
    if (mode == "collectchange") return CollectChange(argc, argv);
    if (mode == "build") return Build(argc, argv);
    if (mode == "poll") return Poll(argc, argv);
    return -1;
}

}  // namespace qmbench
