// What the fault scenarios ask of a program under test: watches on a tree,
// each armed, ticked and asked what its passes did, and the rules in which
// the programs differ on purpose. Each fault suite links one driver: the
// Windows engine's (engine/EngineDriver.cpp) or the Linux watch's
// (linux/LinuxDriver.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileErrorCauses.h"
#include "TreeWatch.h"

namespace faults {

// Where the programs part ways, each a rule of theirs rather than a fault.
struct Rules {
    // A copy that raises ends the pass where it stands, and every later
    // pass tries it again and says so again (the Windows engine); otherwise
    // the pass goes on with the other files, says the error once, and a
    // copy that wants room waits until the result has it.
    bool failedCopyEndsThePass = false;
    // Files of 4 GiB or more are copied whole; otherwise such a file ends
    // every pass with a bad-seek error that names no file.
    bool copiesFilesOfFourGibibytes = false;
    // The result directory is watched as well: a pass that finds it gone
    // says so, the copies it could no longer take are errors, and one made
    // again is filled with no change in the tree. Otherwise copies that
    // cannot be opened are passed over without a word, and the next change
    // in the tree fills the result again.
    bool watchesTheResult = false;
    // The target is the directory its path named when it was chosen, held
    // from then on: a link on the path as typed pointed elsewhere leads
    // nowhere new, and a link that turns up on the path as resolved is
    // refused, and said, until a real directory stands there again.
    // Otherwise the path is followed as typed, links and all.
    bool holdsTheChosenTarget = false;
    // A result is compared with the tree by what the directories are, so
    // that the tree's own directory under another spelling is refused;
    // otherwise by the bytes of their paths.
    bool comparesDirectoriesByIdentity = false;
    // Files and directories that cannot be read are named, once per
    // change of them, as not collected.
    bool namesUnreadableFiles = false;
};

// An error a pass reported, as the program reports it.
struct Report {
    int error = 0;                                         // the system's error number
    FileErrorCauses::Cause cause = FileErrorCauses::none;  // which of the file error texts tells it
    std::string path;                                      // the file it names; "" for none
    std::string text;                                      // what the user is shown
};

// How a pass ended, as far as the program tells it.
enum class Ending {
    completed,
    failed,         // an error ended it, or files could not be collected
    noResult,       // the result directory was missing: nothing was scanned
    resultRefused,  // the result may not take copies: nothing was copied
    targetRefused,  // the target's path leads through a link made since it was chosen
};

// What came of choosing the directories and arming the watch.
enum class Armed { armed, targetRefused, resultRefused, dead };

// One watch of the program, on the directories it is given.
class Watch {
public:
    virtual ~Watch() = default;

    // Chooses target and result as the program's user does, and arms the
    // watch on the target.
    virtual Armed Arm(const std::string& target, const std::string& result) = 0;
    // One tick, as the program delivers it; true when a pass ran. The
    // pass's errors are kept, as the program would report them.
    virtual bool Tick() = 0;
    // Ticks until a tick runs no pass and no change waits for one: what
    // the changes so far made due has been done. False when that took
    // longer than a deadline of some seconds.
    virtual bool TickUntilQuiet() = 0;
    // One pass over the whole tree, whatever changed; false when none ran.
    virtual bool PassOverWholeTree() = 0;

    // Every file of the tree that a pass would collect now, as paths below
    // the target, each once for each way the program knows of it: the
    // Windows engine lists the tree in the order its pass copies, the
    // Linux watch answers from its index of the tree.
    virtual std::vector<std::string> FilesKnown() = 0;
    // How many directories of the tree the program keeps an index of, for
    // a program that keeps one.
    virtual std::optional<size_t> DirectoriesIndexed() const = 0;
    // The directory the watch takes for the target: the path as it was
    // resolved when it was chosen, where the program holds it.
    virtual std::string ResolvedTarget() const = 0;
    // The inotify limit the watch has met, with the system's error number.
    virtual WatchLimit Limit(int* error) const = 0;

    // A step of the test's own, run once, by the next pass that lists the
    // tree, after its listing and before its copies.
    void AfterListing(std::function<void()> step) { m_afterListing = std::move(step); }
    bool IsStepPending() const { return static_cast<bool>(m_afterListing); }

    const std::vector<Report>& Reports() const { return m_reports; }
    bool Ended(Ending ending) const { return std::find(m_endings.begin(), m_endings.end(), ending) != m_endings.end(); }
    // What the passes named as unreadable, each time they named it.
    const std::vector<std::string>& Unreadable() const { return m_unreadable; }

protected:
    // For a driver's pass, between its listing and its copies.
    void RunStepAfterListing() {
        if (!m_afterListing) return;
        auto step = std::move(m_afterListing);
        m_afterListing = nullptr;
        step();
    }

    std::vector<Report> m_reports;
    std::vector<Ending> m_endings;
    std::vector<std::string> m_unreadable;

private:
    std::function<void()> m_afterListing;
};

// The program under test, for one test: its name, its rules, and watches
// whose reference time lies 100 s before the driver was made, so that
// files written now count.
class Driver {
public:
    virtual ~Driver() = default;
    // The heading of its rows in the table of faults.
    virtual const char* Program() const = 0;
    virtual const Rules& GetRules() const = 0;
    // A watch not armed yet; every watch of one driver has the same
    // reference time.
    virtual std::unique_ptr<Watch> NewWatch() const = 0;
};

// The driver of the suite's program; each suite links one definition.
std::unique_ptr<Driver> MakeDriver();

}  // namespace faults
