// What the driver's measurements share: starting a side as a process and
// timing it, reading a worker's report, taking turns between sides, and the
// table the figures go into.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace qmbench {

using Args = std::vector<std::string>;

struct Options {
    std::string fixtures;
    std::string work;
    bool quick = false;
    int scanRounds = 15;
    int copyRounds = 9;
    int armRepeats = 15;
    int armRepeatsLarge = 7;
    int idleTicks = 60;
    int latencyWrites = 100;
    int largeWrites = 20;  // new files in each large tree, one watch after another
    int largeRounds = 3;   // arms and first walks of the million files, against find and inotifywait
    int fullPasses = 3;    // whole walks of a large tree, as after an overflow
};

// This program's own path, for starting its workers.
extern std::string g_self;

struct Outcome {
    double wall = 0;
    double cpu = 0;
    double maxRssKiB = 0;
    double writtenBytes = 0;  // what the process and its waited-for children had written to storage
    int status = -1;
};

// Starts argv with its standard output into out.
pid_t Spawn(const Args& argv, const std::string& out);
// Waits for pid, started at start (Now()), and takes its figures.
Outcome Wait(pid_t pid, double start);
Outcome Run(const Args& argv, const std::string& out = "/dev/null");
// A worker's "key value" lines.
std::map<std::string, double> ReadReport(const std::string& path);
// A file's lines that are not empty, as they stand and sorted.
std::vector<std::string> Lines(const std::string& path);
std::vector<std::string> SortedLines(const std::string& path);
// Empties dir (made anew) and lets the disk settle, before or after a run.
std::function<void()> Emptied(const std::string& dir);

// One side of a comparison: how to start it, what to do before each run
// and after it, and what the runs measured.
struct Side {
    std::string label;
    Args argv;
    std::function<void()> before;
    std::function<void()> after;
    std::vector<double> wall;
    std::vector<double> maxRss;
};
// rounds rounds after one warm-up, the sides taking turns in an order
// rotated from round to round.
void Alternate(std::vector<Side*> sides, int rounds);

struct Row {
    std::string what, ours, reference, ratio, goal, met;
};
void AddRow(Row row);
void AddNote(std::string note);
std::string Format(const char* format, double value);
std::string Ms(double s);
std::string Us(double s);
std::string MiB(double kib);
std::string Ratio(double r);
// "yes", or "NO" and the goal counted as missed.
std::string Met(bool ok);
void CountMissed();
int Missed();
void PrintTable(const Options& options);

// argv run in a mount namespace of its own (a private copy of this one),
// where unshare can make one: the mounts that other work on the machine
// makes and removes (tests mount tmpfs and FUSE file systems many times a
// second here) then do not reach it, and an idle watch, which rereads the
// mount table whenever it changes, ticks as on a machine where mounts are
// rare. Otherwise argv as it is.
Args InMountNamespace(const Args& argv);
// Says which of the two the idle figures were measured in.
std::string MountNamespaceNote();

std::string Tree(const Options& o, const char* name);
// True when directories a and b hold the same regular files, byte for byte.
bool SameFiles(const std::string& a, const std::string& b, size_t& files);

}  // namespace qmbench
