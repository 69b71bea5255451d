/*
 * Runs the benchmark's child processes, measures them and gathers the figures into one printed
 * table. Spawn and Wait are the two halves of Run, split so that a driver can act while a child is
 * alive; Alternate builds on Run to time several commands in turn. Rows, notes and the count of
 * missed goals pile up in globals, so PrintTable has to come after the last AddRow, AddNote, Met
 * and CountMissed.
 */
#include "Measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qmbench {

namespace fs = std::filesystem;

// What the drivers put first in an argument list to start this program again as a worker, so it
// must be set before such a run.
std::string g_self;

pid_t Spawn(const Args& argv, const std::string& out) {
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    // Emptied before the fork, since the child would otherwise inherit a copy of any text still
    // buffered.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) dup2(fd, 1);
        execvp(raw[0], raw.data());
        std::perror(raw[0]);
        // A command that could not be started thus shows up in Wait as status 127; _exit skips the
        // parent's exit handlers and stdio buffers.
        _exit(127);
    }
    return pid;
}

// start is taken by the caller before Spawn, so wall includes the fork and exec. wait4 gives the
// usage of this child and of the descendants it has waited for; the peak memory is that of the
// largest single process, not a sum.
Outcome Wait(pid_t pid, double start) {
    Outcome o;
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    o.wall = Now() - start;
    o.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    o.maxRssKiB = static_cast<double>(ru.ru_maxrss);
    o.writtenBytes = static_cast<double>(ru.ru_oublock) * 512;
    // A child ended by a signal gets 128 plus its number: SIGTERM, 15, gives 143, which can't be
    // taken for success.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

Outcome Run(const Args& argv, const std::string& out) {
    const double start = Now();
    pid_t pid = Spawn(argv, out);
    Outcome o = Wait(pid, start);
    if (o.status != 0) {
        std::fprintf(stderr, "qm_bench: '%s' ended with status %d\n", argv[0].c_str(), o.status);
    }
    return o;
}

// Reads pairs of a key without spaces and a number, and stops at the first that doesn't parse. A
// repeated key keeps its last value. A missing file gives an empty map, which callers take as a
// failed run.
std::map<std::string, double> ReadReport(const std::string& path) {
    std::map<std::string, double> values;
    std::ifstream in(path);
    std::string key;
    double value;
    while (in >> key >> value) values[key] = value;
    return values;
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> SortedLines(const std::string& path) {
    std::vector<std::string> lines = Lines(path);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Nothing is removed until the returned function is called, hence the second pair of parentheses
// at the callers. The sync keeps the write-back of the removal out of the measurement that
// follows.
std::function<void()> Emptied(const std::string& dir) {
    return [dir] {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        sync();
    };
}

void Alternate(std::vector<Side*> sides, int rounds) {
    for (int round = 0; round <= rounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
            // The starting side moves on by one each round, so no side always runs first: with two
            // sides, round 1 begins with the second and round 2 with the first.
            Side& side = *sides[(k + static_cast<size_t>(round)) % sides.size()];
            if (side.before) side.before();
            Outcome o = Run(side.argv);
            if (side.after) side.after();
            if (round == 0) continue;  // the warm-up
            side.wall.push_back(o.wall);
            side.maxRss.push_back(o.maxRssKiB);
        }
    }
}

// ---- the table -----------------------------------------------------------

namespace {
std::vector<Row> g_rows;
std::vector<std::string> g_notes;
int g_missed = 0;
}  // namespace

// The format must take exactly one double; text beyond 63 characters is cut off.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
std::string Ms(double s) { return Format(s < 0.01 ? "%.2f ms" : "%.1f ms", s * 1e3); }
std::string Us(double s) { return Format("%.1f us", s * 1e6); }
std::string MiB(double kib) { return Format("%.1f MiB", kib / 1024); }
std::string Ratio(double r) { return Format("%.2f", r); }
// Counts a miss as a side effect, so call it once for each goal; rows without a goal carry "-"
// instead.
std::string Met(bool ok) {
    if (!ok) ++g_missed;
    return ok ? "yes" : "NO";
}
void AddRow(Row row) { g_rows.push_back(std::move(row)); }
void AddNote(std::string note) { g_notes.push_back(std::move(note)); }
void CountMissed() { ++g_missed; }
int Missed() { return g_missed; }

void PrintTable(const Options& options) {
    const char* headers[] = {"measurement", "ours (median)", "reference (median)", "ratio", "goal", "met?"};
    size_t width[6];
    for (int c = 0; c < 6; ++c) width[c] = std::strlen(headers[c]);
    auto cells = [](const Row& r) {
        return std::vector<const std::string*>{&r.what, &r.ours, &r.reference, &r.ratio, &r.goal, &r.met};
    };
    // Widths must be final before the first line is printed, so the rows are gone through twice.
    for (const Row& r : g_rows) {
        auto c = cells(r);
        for (int i = 0; i < 6; ++i) width[i] = std::max(width[i], c[i]->size());
    }
    auto line = [&](const std::vector<std::string>& text) {
        std::printf("|");
        for (int i = 0; i < 6; ++i) std::printf(" %-*s |", static_cast<int>(width[i]), text[i].c_str());
        std::printf("\n");
    };
    std::printf(
        "\nQuillmere benchmarks (%s run; page cache warm after a warm-up round; medians of %d scan rounds, "
        "%d copy rounds, %d arms, %d new files in each large-tree run)\n\n",
        options.quick ? "quick" : "full", options.scanRounds, options.copyRounds, options.armRepeats,
        options.largeWrites);
    line({headers[0], headers[1], headers[2], headers[3], headers[4], headers[5]});
    std::vector<std::string> rule;
    for (int i = 0; i < 6; ++i) rule.push_back(std::string(width[i], '-'));
    line(rule);
    for (const Row& r : g_rows) line({r.what, r.ours, r.reference, r.ratio, r.goal, r.met});
    std::printf("\n");
    for (const std::string& note : g_notes) std::printf("- %s\n", note.c_str());
    std::printf("\n%s\n", g_missed == 0 ? "All goals met." : (std::to_string(g_missed) + " goal(s) not met.").c_str());
}

namespace {
bool CanUnshareMounts() {
    // Tried once per process and remembered, so the wrapping of commands and the note in the table
    // agree.
    static const int can = [] {
        const Outcome o = Run({"unshare", "--mount", "--propagation", "private", "--", "true"});
        return o.status == 0 ? 1 : 0;
    }();
    return can == 1;
}
}  // namespace

Args InMountNamespace(const Args& argv) {
    if (!CanUnshareMounts()) return argv;
    // unshare without --fork becomes the command by exec, so the pid from Spawn is the program's
    // own, as signals and /proc readings need.
    Args wrapped = {"unshare", "--mount", "--propagation", "private", "--"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

std::string MountNamespaceNote() {
    return CanUnshareMounts() ? "each process in a mount namespace of its own, which other work's mounts do not reach"
                              : "in the machine's mount namespace (unshare failed), where other work's mounts make "
                                "every watch reread the mount table";
}

std::string Tree(const Options& o, const char* name) { return o.fixtures + "/" + name; }

// Compares the direct entries of a with their namesakes in b, byte for byte, each read whole into
// memory. On an early false, files holds only the matches so far. Two empty directories are equal
// with files at 0, so a caller expecting files must check the count too.
bool SameFiles(const std::string& a, const std::string& b, size_t& files) {
    files = 0;
    for (const auto& entry : fs::directory_iterator(a)) {
        const fs::path other = fs::path(b) / entry.path().filename();
        std::ifstream x(entry.path(), std::ios::binary), y(other, std::ios::binary);
        if (!y) return false;
        std::string bx((std::istreambuf_iterator<char>(x)), {}), by((std::istreambuf_iterator<char>(y)), {});
        if (bx != by) return false;
        ++files;
    }
    // Catches extras in b, which the first loop can't see: 3 matches against 4 regular files in b
    // give false.
    size_t inB = 0;
    for (const auto& entry : fs::directory_iterator(b)) inB += entry.is_regular_file() ? 1 : 0;
    return inB == files;
}

}  // namespace qmbench
