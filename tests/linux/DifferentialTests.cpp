// The rule that lets the collector skip work: after every pass, every name
// that a fresh full pass with the same reference time would write into an
// empty directory holds exactly the bytes (and mode) that pass leaves.
// Shown on a few hundred random operations on a real tree and on the
// result, against a fresh collector after each and against a fresh
// quillmere-collect --once every so often. The whole test runs as an
// unprivileged user, so that a file made unreadable is unreadable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "CollectProcess.h"
#include "CollectorFixture.h"
#include "TemporaryFile.h"
#include "Privileges.h"

namespace {

using Snapshot = std::map<std::string, std::string>;  // name -> content, readable files only

// Recurses by lstat, so a symbolic link is neither followed nor recorded, and a file this user
// cannot read is simply absent. Two snapshots can therefore be equal while links or unreadable
// files differ.
Snapshot Read(const std::string& directory, const std::string& prefix = "") {
    Snapshot snapshot;
    for (const std::string& name : fixture::ListNames(directory)) {
        const std::string path = directory + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // The prefix travels down with the call, so keys from below are already relative to
            // the top, as in "d0/e/a.txt", and can be merged unchanged.
            Snapshot below = Read(path, prefix + name + "/");
            snapshot.insert(below.begin(), below.end());
        } else if (S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0) {
            // The mode becomes part of the value, so comparing two strings compares permissions
            // too. It is printed in decimal: 0644 appears as "(mode 420)".
            snapshot[prefix + name] = fixture::ReadFile(path) + "\n(mode " + std::to_string(st.st_mode & 07777) + ")";
        }
    }
    return snapshot;
}

// Removes what is inside but keeps the directory itself, whose owner was set once at the start and
// whose path the requests go on using.
void Empty(const std::string& directory) {
    for (const std::string& name : fixture::ListNames(directory)) fixture::RemoveTree(directory + "/" + name);
}

// Makes the random changes and remembers the two kinds that are undone later: files made
// unreadable and copies made read-only. What is drawn depends on the seed and on what the tree
// holds at that moment, so a seed repeats a run only if the draws keep their order.
class CRandomTree {
public:
    CRandomTree(const std::string& target, const std::string& result, unsigned seed)
        : m_target(target), m_result(result), m_random(seed) {}

    // One random change to the tree or to the result; says what it did.
    std::string Change(int64_t since) {
        // The thresholds below are cumulative percentages: under 30 writes a file, 30 to 37
        // rewrites one, and 80 to 99 changes the result instead of the tree.
        const int op = Pick(100);
        const std::string file = AnyFile();
        const std::string path = m_target + "/" + file;
        std::ostringstream what;
        // With no readable file in the tree every draw becomes a write, so the branches below can
        // rely on path naming a file that exists.
        if (op < 30 || file.empty()) {
            const std::string made = Dir() + "/" + Name();
            // A file made unreadable is written again; a link there is
            // replaced, not written through.
            struct stat st;
            if (lstat((m_target + "/" + made).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                fixture::RemoveFile(m_target + "/" + made);
            // Comes after the link is removed, because chmod follows links. When nothing has this
            // name yet the call fails, and that is ignored.
            chmod((m_target + "/" + made).c_str(), 0644);
            fixture::WriteFile(m_target + "/" + made, Content());
            what << "write " << made;
        } else if (op < 38) {
            std::string content = fixture::ReadFile(path);  // readable: AnyFile picks only such
            // Keeps the length and changes the bytes, so the size alone cannot show the change.
            // Content() writes small letters and this writes capitals.
            for (char& c : content) c = static_cast<char>('A' + Pick(26));
            fixture::WriteFile(path, content);
            what << "rewrite in place " << file;
        } else if (op < 43) {
            FILE* f = std::fopen(path.c_str(), "a");
            std::fputs("+appended", f);
            std::fclose(f);
            what << "append " << file;
        } else if (op < 47) {
            fixture::WriteFile(path, "");
            what << "empty " << file;
        } else if (op < 53) {
            fixture::RemoveFile(path);
            what << "delete " << file;
        } else if (op < 59) {
            const std::string to = Dir() + "/" + Name();
            // Replaces a file already at the new name. If both names are hard links to one file,
            // rename succeeds and leaves both in place.
            rename(path.c_str(), (m_target + "/" + to).c_str());
            what << "rename " << file << " to " << to;
        } else if (op < 63) {
            // Applies to every hard link of the file. Read() skips the file from now on, so
            // AnyFile() cannot pick it until its mode is changed again.
            chmod(path.c_str(), 0);
            m_unreadable.push_back(path);
            what << "make unreadable " << file;
        } else if (op < 66 && !m_unreadable.empty()) {
            // The path may have been deleted, replaced or written since it was remembered; chmod
            // then fails or just sets a mode again. With nothing remembered, draws 63 to 65 fall
            // through to the dating branch.
            const std::string back = m_unreadable.back();
            m_unreadable.pop_back();
            chmod(back.c_str(), Pick(2) ? 0644 : 0600);
            what << "make readable " << back;
        } else if (op < 70) {
            // The reference is in nanoseconds and is divided down to seconds here; 50 seconds
            // earlier puts the file clearly before it.
            fixture::SetWriteTime(path, since / fixture::kSecond - 50);
            what << "date before the reference " << file;
        } else if (op < 72) {
            fixture::SetWriteTime(path, since / fixture::kSecond);  // within its very second: not later
            what << "date at the reference " << file;
        } else if (op < 75) {
            const std::string from = "d" + std::to_string(Pick(3)), to = "d" + std::to_string(3 + Pick(2));
            // There, back and there again, so one pass sees several moves of the same directory. A
            // rename onto a directory that is not empty fails: when both hold something, all three
            // fail and nothing moves.
            rename((m_target + "/" + from).c_str(), (m_target + "/" + to).c_str());
            rename((m_target + "/" + to).c_str(), (m_target + "/" + from).c_str());
            rename((m_target + "/" + from).c_str(), (m_target + "/" + to).c_str());
            what << "move directory " << from << " to " << to;
        } else if (op < 78) {
            const std::string to = Dir() + "/" + Name();
            // Unlike rename, link does not replace an existing name. It then fails and the tree
            // stays as it was, though the history still lists the step.
            link(path.c_str(), (m_target + "/" + to).c_str());
            what << "hard link " << file << " as " << to;
        } else if (op < 80) {
            const std::string to = Dir() + "/" + Name();
            symlink(path.c_str(), (m_target + "/" + to).c_str());
            what << "symbolic link " << to;
        } else {
            return ChangeResult();
        }
        return what.str();
    }

    // Names the user made read-only in the result: kept as the user left them.
    const std::vector<std::string>& Kept() const { return m_kept; }

private:
    std::string ChangeResult() {
        // The user's read-only copies are left alone but for making them
        // writable again.
        std::vector<std::string> names;
        for (const std::string& name : fixture::ListNames(m_result))
            if (std::find(m_kept.begin(), m_kept.end(), name) == m_kept.end()) names.push_back(name);
        // Also reached when every copy is read-only, so a copy is made writable again only while
        // some other name is there.
        if (names.empty()) return "nothing in the result to change";
        const std::string name = names[static_cast<size_t>(Pick(static_cast<int>(names.size())))];
        const std::string path = m_result + "/" + name;
        const int op = Pick(5);
        if (op == 0) {
            fixture::RemoveFile(path);
            return "delete the copy " + name;
        }
        if (op == 1) {
            // No source has this text, so Compare() fails unless the next pass puts the expected
            // bytes back, provided the name still has a source.
            fixture::WriteFile(path, "edited by the user");
            return "edit the copy " + name;
        }
        if (op == 2) {
            chmod(path.c_str(), 0444);
            // While listed here the name is skipped by Compare() and by the choice of names above.
            m_kept.push_back(name);
            return "make the copy read-only " + name;
        }
        // With no read-only copy to restore, a draw of 3 goes on to the linking below, as 4 does.
        // Once restored, the name is compared again after the very next pass.
        if (op == 3 && !m_kept.empty()) {
            const std::string back = m_kept.back();
            m_kept.pop_back();
            chmod((m_result + "/" + back).c_str(), 0644);
            return "make the copy writable again " + back;
        }
        // The copy made a hard link to a source of the same name: replacing
        // it must not write the source.
        for (const auto& entry : Read(m_target)) {
            const size_t slash = entry.first.find_last_of('/');
            // For "d0/e/a.txt" the slash is at 4 and the rest is "a.txt". Without a slash, npos +
            // 1 wraps to 0 and the whole key is taken.
            if (entry.first.substr(slash + 1) != name) continue;
            fixture::RemoveFile(path);
            // Needs the name free, hence the removal first. Copy and source are now one file, so a
            // pass writing into the copy would change the tree, which the test checks after each
            // pass.
            link((m_target + "/" + entry.first).c_str(), path.c_str());
            return "link the copy " + name + " to its source " + entry.first;
        }
        return "nothing to link " + name + " to";
    }

    // Gives 0 to n - 1; n must be positive, since a remainder by zero is undefined.
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    std::string Dir() {
        static const char* const kDirs[] = {".", "d0", "d1", "d2", "d0/e", "d1/e/f"};
        std::string dir = kDirs[Pick(6)];
        if (dir != ".") {
            std::string made = m_target;
            size_t begin = 0;
            for (;;) {
                const size_t slash = dir.find('/', begin);
                // Makes one level per round: "d1/e/f" gives d1, then d1/e, then d1/e/f. Levels
                // often exist already, or were moved away by an earlier step and are made anew.
                fixture::MakeDir(made += "/" + dir.substr(begin, slash == std::string::npos ? slash : slash - begin));
                if (slash == std::string::npos) break;
                begin = slash + 1;
            }
        }
        return dir;
    }
    std::string Name() {
        // Five names over six directories, so files in different directories often share a name.
        static const char* const kNames[] = {"a.txt", "b.txt", "c.bin", "report", ".hidden"};
        return kNames[Pick(5)];
    }
    std::string Content() {
        // One in ten is empty, one in ten is 40000 to 40999 bytes of a single letter, and the rest
        // are 1 to 300 random letters.
        const int kind = Pick(10);
        if (kind == 0) return "";
        if (kind == 1) return std::string(40000 + Pick(1000), static_cast<char>('a' + Pick(26)));
        std::string content(static_cast<size_t>(1 + Pick(300)), ' ');
        for (char& c : content) c = static_cast<char>('a' + Pick(26));
        return content;
    }
    // A readable file of the tree, or "" when there is none.
    std::string AnyFile() {
        const Snapshot files = Read(m_target);
        if (files.empty()) return "";
        auto it = files.begin();
        // The map is sorted by path, so the pick does not depend on the order in which the system
        // lists a directory.
        std::advance(it, Pick(static_cast<int>(files.size())));
        return it->first;
    }

    std::string m_target, m_result;
    std::mt19937 m_random;
    std::vector<std::string> m_unreadable;
    std::vector<std::string> m_kept;
};

// "" when every name of fresh holds in ours what it holds in fresh.
std::string Compare(const Snapshot& ours, const Snapshot& fresh, const std::vector<std::string>& kept) {
    // Goes one way only: a name in ours that fresh lacks, such as the copy of a source since
    // deleted, is no difference.
    for (const auto& [name, content] : fresh) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
        const auto it = ours.find(name);
        if (it == ours.end()) return name + " is missing";
        if (it->second != content) return name + " holds \"" + it->second.substr(0, 60) + "\", not \"" +
                                          content.substr(0, 60) + "\"";
    }
    // Looks at all of ours, including names the loop above never reached.
    for (const auto& entry : ours)
        if (IsTemporaryFileName(entry.first.c_str())) return "a temporary copy is left: " + entry.first;
    return "";
}

TEST(Differential, EveryPassLeavesWhatAFreshFullPassWould) {
    fixture::TempTree tree;
    const std::string target = tree.Path("target"), ours = tree.Path("ours"), fresh = tree.Path("fresh");
    for (const std::string& d : {target, ours, fresh}) {
        fixture::MakeDir(d);
        // Done before the switch to the unprivileged user, who must be able to write in all three.
        chown(d.c_str(), fixture::kNobody, fixture::kNobody);
    }
    const std::string command = fixture::CopyOfTheCommand(tree.Root());
    // A failure prints its seed; QM_DIFFERENTIAL_SEED runs that seed again.
    const char* given = std::getenv("QM_DIFFERENTIAL_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device()();
    constexpr int kOperations = 300;
    constexpr int kProcessEvery = 50;

    const int status = fixture::RunUnprivileged([&] {
        // A hundred seconds back, cut to a whole second: 1000.7 gives 900. The command takes its
        // reference in seconds, so both ways of running get exactly the same one.
        const int64_t since = (fixture::NowNanoseconds() / fixture::kSecond - 100) * fixture::kSecond;
        const PassRequest request = WholeTreePass(target, fixture::Resolved(ours), since);
        const PassRequest freshRequest = WholeTreePass(target, fixture::Resolved(fresh), since);
        CRandomTree random(target, ours, seed);
        // Lives through all the operations, so whatever it carries from one pass to the next is
        // what the fresh collector checks.
        Collector collector;
        std::vector<std::string> history;
        auto fail = [&](const std::string& why) {
            std::fprintf(stderr, "seed %u, after:\n", seed);
            for (const std::string& step : history) std::fprintf(stderr, "  %s\n", step.c_str());
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        };
        // The try block is the loop's body, so the continue inside it goes on to the next
        // operation, while an exception ends the run as a failure with its history.
        for (int i = 1; i <= kOperations; ++i) try {
            history.push_back(random.Change(since));
            // Taken after the change and before the pass, so a difference afterwards is the pass's
            // doing.
            const Snapshot treeBefore = Read(target);
            const PassOutcome outcome = collector.Run(request);
            if (outcome.ending != PassOutcome::completed) return fail("the pass did not complete");
            if (Read(target) != treeBefore) return fail("the pass changed the tree");

            // Names left from the previous round would otherwise count as expected.
            Empty(fresh);
            Collector once;
            if (once.Run(freshRequest).ending != PassOutcome::completed) return fail("the fresh pass did not complete");
            const Snapshot expected = Read(fresh);
            const std::string difference = Compare(Read(ours), expected, random.Kept());
            if (!difference.empty()) return fail(difference);

            // With 300 operations and a step of 50 the command runs six times, the last after the
            // final operation.
            if (i % kProcessEvery != 0) continue;
            Empty(fresh);
            fixture::ProcessSetup setup;
            setup.program = command;
            const fixture::CollectRun run = fixture::RunCollect(
                {"--once", "--quiet", "--since=@" + std::to_string(since / fixture::kSecond), target, fresh}, setup);
            if (run.status != 0) return fail("quillmere-collect --once: " + run.err);
            // Full equality here, unlike Compare(): both started from an empty directory, so an
            // extra name is a difference too.
            if (Read(fresh) != expected) return fail("quillmere-collect --once left another result");
        } catch (const std::exception& e) {
            return fail(std::string("the test's own step failed: ") + e.what());
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << "seed " << seed;
}

}  // namespace
