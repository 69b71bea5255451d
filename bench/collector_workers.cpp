// The measuring workers of the Linux collector, each a process of its own
// started by the driver: one pass (over the tree's own scan, or over a list
// made beforehand, to time the copies alone as cp is timed), a pass after a
// one-byte change with the tree already collected, a poll of a tree where
// nothing changed, and a build that writes
// files at a steady pace while a collector watches.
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
#include "TreeScan.h"
#include "workers.h"

namespace qmbench {
namespace {

constexpr int64_t kNanoseconds = 1000000000;  // in a second

// The collector with its scan replaced by a list made before the pass.
class CListedCollector : public Collector {
public:
    std::vector<ListedFile> listed;

protected:
    ScanEnding ListChanged(const HeldDirectory&, int64_t, const FileIdentity&, const std::function<bool()>&,
                           std::vector<ListedFile>& out) override {
        out = listed;
        return ScanEnding::complete;
    }
};

// The listed files' states, looked up below tree, outside the timed part.
std::vector<ListedFile> ListOf(const std::string& tree, const char* listPath) {
    std::vector<ListedFile> listed;
    std::ifstream in(listPath);
    std::string parentPath;
    HeldDirectory parent;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, tree.size() + 1, tree + "/") != 0) continue;
        const std::string relative = line.substr(tree.size() + 1);
        const size_t slash = relative.find_last_of('/');
        const std::string directory = slash == std::string::npos ? tree : tree + "/" + relative.substr(0, slash);
        if (directory != parentPath && parent.Open(directory, 0) == 0) parentPath = directory;
        ListedFile file{relative, slash == std::string::npos ? 0 : slash + 1, {}};
        if (parent.GetEntry(file.Name(), file.state) == EntryKind::file) listed.push_back(std::move(file));
    }
    return listed;
}

void Put(FILE* report, const char* key, double value) { std::fprintf(report, "%s %.9g\n", key, value); }

// collect TREE RESULT REPORT [LIST]
int Collect(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string tree = argv[0];
    CListedCollector listedCollector;
    Collector plain;
    Collector& collector = argc == 4 ? static_cast<Collector&>(listedCollector) : plain;
    if (argc == 4) listedCollector.listed = ListOf(tree, argv[3]);
    const PassRequest request = WholeTreePass(tree, argv[1], kReferenceTime * kNanoseconds);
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

// collectchange TREE RESULT FILE REPORT: collects the tree, rewrites one
// byte of FILE with its own value (a change that only its times show), and
// times the pass that follows, beside the scan alone. FILE gets its times
// back.
int CollectChange(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string tree = argv[0], file = argv[2];
    const PassRequest request = WholeTreePass(tree, argv[1], kReferenceTime * kNanoseconds);
    Collector collector;
    if (collector.Run(request).ending != PassOutcome::completed) return 1;

    struct stat original;
    if (stat(file.c_str(), &original) != 0) return 1;
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    char byte = 0;
    if (fd < 0 || pread(fd, &byte, 1, 0) != 1 || pwrite(fd, &byte, 1, 0) != 1) return 1;
    close(fd);
    // The clock moves past the write, as it does before a tick a second on.
    const int64_t written = FileTimeNow();
    while (FileTimeNow() <= written) usleep(1000);

    double start = Now();
    const PassOutcome outcome = collector.Run(request);
    const double passTime = Now() - start;

    HeldDirectory root;
    std::vector<ListedFile> listed;
    start = Now();
    if (root.Open(tree, 0) == 0) ScanTree(root, kReferenceTime * kNanoseconds, FileIdentity(), {}, listed);
    const double scanTime = Now() - start;

    struct timespec times[2] = {original.st_atim, original.st_mtim};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    FILE* report = std::fopen(argv[3], "w");
    if (report == nullptr) return 1;
    Put(report, "pass_s", passTime);
    Put(report, "scan_s", scanTime);
    Put(report, "copied", outcome.copied);
    Put(report, "up_to_date", outcome.upToDate);
    Put(report, "bytes", static_cast<double>(outcome.bytes));
    std::fclose(report);
    return outcome.ending == PassOutcome::completed ? 0 : 1;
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
    if (mode == "collect") return Collect(argc, argv);
    if (mode == "collectchange") return CollectChange(argc, argv);
    if (mode == "build") return Build(argc, argv);
    if (mode == "poll") return Poll(argc, argv);
    return -1;
}

}  // namespace qmbench
