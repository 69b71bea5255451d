// statejournal WORK FILES CHANGES REPORT: a watch collects a tree of FILES
// files (made in WORK the first time), its state is kept as the command
// line keeps it (a journal begun whole), and CHANGES times one file is
// rewritten and collected. After each pass the state is kept twice, in
// turn: by the journal, and as the whole file that every pass wrote before
// the journal (the reference). What each wrote is what write(2) was handed
// (/proc/self/io's wchar) in the call, and both files must read back as the
// same state.
#include "state_workers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "FileClock.h"
#include "SingleThreadWatch.h"
#include "StateFile.h"
#include "StateJournal.h"

namespace qmbench {
namespace {

namespace fs = std::filesystem;

// MakeTree and FilePath both divide by this, so the directory made at every thousandth index is
// the one the next thousand paths point into.
constexpr int kPerDirectory = 1000;

// The counter runs for the whole process, so callers take a reading before and after a call and
// subtract. Returns 0 when the file can't be read or has no such key.
double WrittenByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// Index 1994 gives /d001/file-001994.txt under the tree.
std::string FilePath(const std::string& tree, int i) {
    char relative[64];
    std::snprintf(relative, sizeof relative, "/d%03d/file-%06d.txt", i / kPerDirectory, i);
    return tree + relative;
}

// A short write counts as failure. close() stands first in the result so that the descriptor is
// released even then.
bool WriteSmall(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    return close(fd) == 0 && whole;
}

// The marker is written last and carries the count: a tree left half made, or made for another
// number of files, has no matching marker and is built again from nothing.
bool MakeTree(const std::string& tree, int files) {
    if (fs::exists(tree + "/.made-" + std::to_string(files))) return true;
    fs::remove_all(tree);
    for (int i = 0; i < files; ++i) {
        if (i % kPerDirectory == 0) fs::create_directories(fs::path(FilePath(tree, i)).parent_path());
        if (!WriteSmall(FilePath(tree, i), "file " + std::to_string(i) + "\n")) return false;
    }
    return WriteSmall(tree + "/.made-" + std::to_string(files), "");
}

// Returns once the file clock reads strictly later than on entry, so what follows doesn't share a
// timestamp with a write made just before.
void Settle() {
    const int64_t now = FileTimeNow();
    while (FileTimeNow() <= now) usleep(1000);
}

// Ticks until a pass has run.
bool PassAfterChange(SingleThreadWatch& watch, PassOutcome& outcome) {
    // Gives up after 5000 ticks with 1 ms sleeps between them, at least five seconds, so a change
    // that never leads to a pass ends the worker instead of hanging it.
    for (int i = 0; i < 5000; ++i) {
        if (watch.Tick(nullptr, outcome)) return true;
        usleep(1000);
    }
    return false;
}

// Records are compared by position, so both files must also load in the same order. A file that
// fails to load counts as different.
bool SameState(const std::string& a, const std::string& b) {
    SavedWatch x, y;
    std::string problem;
    if (LoadWatchState(a, x, problem) != 0 || LoadWatchState(b, y, problem) != 0) return false;
    if (x.records.size() != y.records.size() || x.since != y.since) return false;
    for (size_t i = 0; i < x.records.size(); ++i) {
        const auto& [name, record] = x.records[i];
        const auto& [otherName, other] = y.records[i];
        if (name != otherName || record.written != other.written || record.source != other.source ||
            record.trusted != other.trusted)
            return false;
    }
    return true;
}

void Put(FILE* report, const char* key, double value) { std::fprintf(report, "%s %.9g\n", key, value); }

int StateJournalWorker(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string work = argv[0];
    const int files = std::atoi(argv[1]), changes = std::atoi(argv[2]);
    const std::string tree = work + "/state-tree", result = work + "/state-result", states = work + "/state-files";
    if (!MakeTree(tree, files)) return 1;
    // The tree is kept between runs but the result is emptied, as the first pass below must copy
    // exactly as many files as the tree has.
    fs::remove_all(result);
    fs::remove_all(states);
    fs::create_directories(result);
    fs::create_directories(states);
    const std::string journalPath = states + "/journal.state", wholePath = states + "/whole.state";

    Settle();
    SingleThreadWatch watch(FileTimeNow() - 3600LL * 1000000000);
    if (!watch.ChooseTarget(tree) || !watch.ChooseResult(result)) return 1;
    watch.Rearm();
    PassOutcome outcome;
    if (watch.IsDeadWatch() || !watch.Tick(nullptr, outcome) || outcome.copied != files) return 1;

    StateJournal journal;
    // The journal's whole first state is measured apart, so journal_bytes holds only what the
    // later passes add.
    double before = WrittenByThisProcess();
    if (journal.Begin(journalPath, watch.StateToKeep()) != 0) return 1;
    const double begun = WrittenByThisProcess() - before;
    watch.StateKept();

    double journalBytes = 0, wholeBytes = 0;
    std::vector<double> journalTimes, wholeTimes;
    int copied = 0;
    for (int i = 0; i < changes; ++i) {
        // The stride spreads the changes: with 50,000 files, passes 0, 1 and 2 rewrite files 0,
        // 997 and 1994, and ten passes touch ten different files.
        if (!WriteSmall(FilePath(tree, i * 997 % files), "changed " + std::to_string(i) + "\n")) return 1;
        Settle();
        if (!PassAfterChange(watch, outcome)) return 1;
        copied += outcome.copied;
        before = WrittenByThisProcess();
        double start = Now();
        // The counter is read outside the timed span, so reading /proc adds nothing to the times.
        // The state is passed as a callable, to be built only if Keep calls it.
        if (journal.Keep(watch.GetCollector(), [&] { return watch.StateToKeep(); }) != 0) return 1;
        journalTimes.push_back(Now() - start);
        journalBytes += WrittenByThisProcess() - before;
        before = WrittenByThisProcess();
        start = Now();
        if (SaveWatchState(wholePath, watch.StateToKeep()) != 0) return 1;
        wholeTimes.push_back(Now() - start);
        wholeBytes += WrittenByThisProcess() - before;
        // Called once per pass, after both forms are written from the same pass.
        watch.StateKept();
    }

    // Opened after the last counter reading, so the report's own bytes are in no figure.
    FILE* report = std::fopen(argv[3], "w");
    if (report == nullptr) return 1;
    Put(report, "records", static_cast<double>(watch.GetCollector().Records().size()));
    Put(report, "copied", copied);
    Put(report, "begin_bytes", begun);
    Put(report, "journal_bytes", journalBytes);
    Put(report, "whole_bytes", wholeBytes);
    Put(report, "journal_keep_s", Median(journalTimes));
    Put(report, "whole_keep_s", Median(wholeTimes));
    Put(report, "journal_file_bytes", static_cast<double>(fs::file_size(journalPath)));
    // Must run before the states directory is removed below.
    Put(report, "same_state", SameState(journalPath, wholePath) ? 1 : 0);
    std::fclose(report);
    fs::remove_all(result);
    fs::remove_all(states);
    return 0;
}

}  // namespace

// argv starts after the mode name, so argv[0] is already the worker's first argument.
int RunStateWorker(const std::string& mode, int argc, char** argv) {
    if (mode == "statejournal") return StateJournalWorker(argc, argv);
    return -1;
}

}  // namespace qmbench
