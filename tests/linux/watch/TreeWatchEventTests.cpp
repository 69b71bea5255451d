// What the tree watch makes of inotify's events, on real trees: each case
// does to a watched tree what makes the kernel send the events it names,
// polls once, and takes the change set (ChangeSet.h), the last word of each
// file's writer, and how many directories hold a watch. A mark missing is
// a file not collected; a directory not watched, every later change in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mounts.h"
#include "Privileges.h"
#include "TempTree.h"
#include "TreeWatch.h"
#include "UserNamespace.h"

namespace {

using fixture::MakeDir;
using fixture::WriteFile;

// A tree laid out for each case, below base:
//   root/a.txt  root/d/b.txt  root/d/sub/  root/e/        (4 directories)
//   outside/y.txt  outside/moved/x.txt  outside/moved/in/ (beside the root)
struct Tree {
    std::string base, root, outside;
    std::vector<int> held;  // descriptors kept open across the poll
    std::vector<std::unique_ptr<fixture::Tmpfs>> mounts;
    std::unique_ptr<TreeWatch> watch;

    explicit Tree(const std::string& at) : base(at), root(at + "/root"), outside(at + "/outside") {
        MakeDir(root);
        MakeDir(outside);
    }
    ~Tree() {
        watch.reset();
        for (int fd : held) close(fd);
        while (!mounts.empty()) mounts.pop_back();  // the last mounted first
    }
    void LayOut() {
        WriteFile(At("a.txt"), "a");
        MakeDir(At("d"));
        WriteFile(At("d/b.txt"), "b");
        MakeDir(At("d/sub"));
        MakeDir(At("e"));
        WriteFile(outside + "/y.txt", "y");
        MakeDir(outside + "/moved");
        MakeDir(outside + "/moved/in");
        WriteFile(outside + "/moved/x.txt", "x");
    }
    std::string At(const std::string& relative) const { return root + "/" + relative; }
    void Hold(int fd) { held.push_back(fd); }
    // A tmpfs mounted on the directory relative below the root ("" for the
    // root itself), made when missing.
    bool Mount(const std::string& relative) {
        const std::string at = relative.empty() ? root : At(relative);
        mounts.push_back(std::make_unique<fixture::Tmpfs>(at, "size=1m"));
        return mounts.back()->IsMounted();
    }
    bool Unmount(const std::string& relative) {
        return umount2((relative.empty() ? root : At(relative)).c_str(), 0) == 0;
    }
};

// The set in one line: "everything (reason)" when it is (which covers every
// mark made beside it), otherwise each directory marked, "." for the root,
// with "listing", "subtree" and the names of its files marked.
std::string Described(const ChangeSet& changes) {
    if (changes.IsEverything()) return std::string("everything (") + ReasonName(changes.Everything()) + ")";
    std::string out;
    for (const auto& [directory, change] : changes.Directories()) {
        if (!out.empty()) out += "; ";
        out += (directory.empty() ? "." : directory) + ":";
        if (change.listing) out += " listing";
        if (change.subtree) out += " subtree";
        for (const std::string& file : change.files) out += " " + file;
    }
    return out;
}

// Each file's writer's last word, "file state", by file.
std::string Described(std::vector<FileWrite> writes) {
    std::sort(writes.begin(), writes.end(),
              [](const FileWrite& a, const FileWrite& b) { return a.relative < b.relative; });
    static const char* const kStates[] = {"made", "writing", "done"};
    std::string out;
    for (const FileWrite& write : writes)
        out += (out.empty() ? "" : ", ") + write.relative + " " + kStates[write.state];
    return out;
}

constexpr int kUnchecked = INT_MIN;

struct Case {
    const char* events;  // what the kernel sends, and what the watch makes of it
    std::function<void(Tree&)> act;
    const char* changes;
    const char* writes;  // nullptr: not asked
    int watched;         // directories watched after the poll, less those before; or kUnchecked
    // Done once the tree is laid out, before it is armed.
    std::function<void(Tree&)> before = nullptr;
    // Done after the first take, and what the poll after it takes: the
    // watch holds what it should hold from then on.
    std::function<void(Tree&)> then = nullptr;
    const char* thenChanges = "";
    bool rootAlone = false;     // a watch of the root alone
    const char* excluded = "";  // a directory below the root neither walked nor watched
    bool asNobody = false;      // run by a user whom file modes refuse
};

// "" when the case holds, otherwise what differed.
std::string RunCase(const Case& c, const std::string& base) {
    Tree t(base);
    t.LayOut();
    if (c.before) c.before(t);
    TreeWatchOptions options;
    options.subtree = !c.rootAlone;
    const std::string excluded = c.excluded;
    if (!excluded.empty())
        options.isExcluded = [excluded](const std::string& relative) { return relative == excluded; };
    if (const int error = TreeWatch::Arm(t.root, options, t.watch)) return "the arm failed: " + std::to_string(error);
    if (t.watch->Poll()) return "changes before the case: " + Described(t.watch->TakeChanges());
    const long before = static_cast<long>(t.watch->WatchedDirectories());
    c.act(t);
    t.watch->Poll();
    std::string wrong;
    auto expect = [&](const std::string& what, const std::string& got, const std::string& expected) {
        if (got != expected) wrong += "\n  " + what + ": \"" + got + "\", not \"" + expected + "\"";
    };
    expect("changes", Described(t.watch->TakeChanges()), c.changes);
    const std::string writes = Described(t.watch->TakeFileWrites());
    if (c.writes != nullptr) expect("writers", writes, c.writes);
    if (c.watched != kUnchecked)
        expect("directories watched, more than before",
               std::to_string(static_cast<long>(t.watch->WatchedDirectories()) - before), std::to_string(c.watched));
    if (c.then) {
        c.then(t);
        t.watch->Poll();
        expect("changes after", Described(t.watch->TakeChanges()), c.thenChanges);
    }
    return wrong;
}

// Run as nobody, in a directory of nobody's own.
std::string RunAsNobody(const Case& c, const std::string& base) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "no pipe";
    MakeDir(base);
    chown(base.c_str(), fixture::kNobody, fixture::kNobody);
    const int status = fixture::RunUnprivileged([&] {
        close(pipeFds[0]);
        const std::string wrong = RunCase(c, base);
        const bool told = write(pipeFds[1], wrong.data(), wrong.size()) == static_cast<ssize_t>(wrong.size());
        return wrong.empty() && told ? 0 : 1;
    });
    close(pipeFds[1]);
    std::string wrong;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) wrong.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    return status == 0 ? wrong : wrong + "\n  the run as nobody ended with " + std::to_string(status);
}

int OpenHeld(Tree& t, const std::string& relative, int flags) {
    const int fd = open(t.At(relative).c_str(), flags | O_CLOEXEC, 0644);
    if (fd >= 0) t.Hold(fd);
    return fd;
}

// More events than the kernel queues for an instance, before the watch
// reads any: writes to two files in turn, as inotify folds an event into
// the last one queued when they are the same.
void Flood(Tree& t) {
    const long queue = fixture::ReadProcSys("/proc/sys/fs/inotify/max_queued_events");
    const int fds[] = {OpenHeld(t, "a.txt", O_WRONLY), OpenHeld(t, "d/b.txt", O_WRONLY)};
    for (long i = 0; i <= queue + 16; ++i)
        if (pwrite(fds[i % 2], "x", 1, 0) != 1) return;
}

TEST(TreeWatchEvents, EachEventMarksWhatItSaysChangedAndKeepsTheWatchesOnTheTree) {
    const Case cases[] = {
        // Files: their names, in their directories, and their writers.
        {"IN_CREATE of a file held open and not written yet: its name; made",
         [](Tree& t) { OpenHeld(t, "new.txt", O_WRONLY | O_CREAT); }, ".: new.txt", "new.txt made", 0},
        {"IN_MODIFY of a file held open: its name; being written",
         [](Tree& t) {
             const int fd = OpenHeld(t, "a.txt", O_WRONLY | O_APPEND);
             if (write(fd, "more", 4) != 4) std::perror("write");
         },
         ".: a.txt", "a.txt writing", 0},
        {"IN_MODIFY then IN_CLOSE_WRITE: done", [](Tree& t) { WriteFile(t.At("a.txt"), "again"); }, ".: a.txt",
         "a.txt done", 0},
        {"IN_CLOSE_WRITE alone (opened for writing, closed unwritten): done",
         [](Tree& t) { close(open(t.At("a.txt").c_str(), O_WRONLY | O_CLOEXEC)); }, ".: a.txt", "a.txt done", 0},
        {"IN_CREATE, IN_MODIFY and IN_CLOSE_WRITE in one poll: done",
         [](Tree& t) { WriteFile(t.At("d/sub/new.txt"), "new"); }, "d/sub: new.txt", "d/sub/new.txt done", 0},
        {"IN_ATTRIB of a file: its name, and no word of a writer", [](Tree& t) { chmod(t.At("a.txt").c_str(), 0600); },
         ".: a.txt", "", 0},
        {"IN_DELETE of a file: its name; done", [](Tree& t) { unlink(t.At("d/b.txt").c_str()); }, "d: b.txt",
         "d/b.txt done", 0},
        {"IN_MOVED_FROM and IN_MOVED_TO in one directory: both names; done",
         [](Tree& t) { rename(t.At("a.txt").c_str(), t.At("c.txt").c_str()); }, ".: a.txt c.txt",
         "a.txt done, c.txt done", 0},
        {"a file moved between directories: its name in each",
         [](Tree& t) { rename(t.At("a.txt").c_str(), t.At("d/sub/a.txt").c_str()); }, ".: a.txt; d/sub: a.txt",
         "a.txt done, d/sub/a.txt done", 0},
        {"IN_MOVED_TO of a file from outside the tree: its name; done",
         [](Tree& t) { rename((t.outside + "/y.txt").c_str(), t.At("e/y.txt").c_str()); }, "e: y.txt", "e/y.txt done",
         0},
        {"IN_MOVED_FROM of a file leaving the tree: its name; done",
         [](Tree& t) { rename(t.At("d/b.txt").c_str(), (t.outside + "/b.txt").c_str()); }, "d: b.txt", "d/b.txt done",
         0},
        {"IN_CREATE of a link to a directory: a file like any other, whole at once, never followed",
         [](Tree& t) { symlink(t.At("d").c_str(), t.At("e/link").c_str()); }, "e: link", "e/link made", 0},
        {"a file written after its name went sends nothing more (IN_EXCL_UNLINK): done",
         [](Tree& t) {
             const int fd = OpenHeld(t, "d/b.txt", O_WRONLY);
             unlink(t.At("d/b.txt").c_str());
             if (write(fd, "unseen", 6) != 6) std::perror("write");
         },
         "d: b.txt", "d/b.txt done", 0},
        {"a file only read: nothing", [](Tree& t) { fixture::ReadFile(t.At("a.txt")); }, "", "", 0},
        {"files written beside the root: nothing",
         [](Tree& t) {
             WriteFile(t.outside + "/y.txt", "y again");
             WriteFile(t.base + "/beside.txt", "beside");
         },
         "", "", 0},

        // Directories (IN_ISDIR): the parent's listing, and the directory
        // itself walked whole, and watched, or let go.
        {"IN_CREATE|IN_ISDIR: the parent listed, the directory walked whole and watched",
         [](Tree& t) { MakeDir(t.At("e/new")); }, "e: listing; e/new: subtree", "", 1,
         /*before*/ nullptr, [](Tree& t) { WriteFile(t.At("e/new/f.txt"), "f"); }, "e/new: f.txt"},
        {"a directory made with more in it before its watch: walked whole, and every directory in it watched",
         [](Tree& t) {
             MakeDir(t.At("e/new"));
             WriteFile(t.At("e/new/f.txt"), "f");
             MakeDir(t.At("e/new/deeper"));
         },
         "e: listing; e/new: subtree", "", 2},
        {"IN_DELETE|IN_ISDIR: the parent listed, the watch let go", [](Tree& t) { rmdir(t.At("e").c_str()); },
         ".: listing", "", -1},
        {"a subtree deleted: each parent listed, each watch let go",
         [](Tree& t) {
             unlink(t.At("d/b.txt").c_str());
             rmdir(t.At("d/sub").c_str());
             rmdir(t.At("d").c_str());
         },
         ".: listing; d: listing b.txt", "d/b.txt done", -2},
        {"IN_MOVED_FROM|IN_ISDIR and IN_MOVED_TO|IN_ISDIR: both parents listed, the new name walked, the watches moved "
         "with it",
         [](Tree& t) { rename(t.At("d").c_str(), t.At("e/d2").c_str()); }, ".: listing; e: listing; e/d2: subtree", "",
         0, nullptr, [](Tree& t) { WriteFile(t.At("e/d2/sub/f.txt"), "f"); }, "e/d2/sub: f.txt"},
        {"IN_MOVED_TO|IN_ISDIR from outside: walked whole, and every directory in it watched",
         [](Tree& t) { rename((t.outside + "/moved").c_str(), t.At("e/moved").c_str()); },
         "e: listing; e/moved: subtree", "", 2},
        {"IN_MOVED_FROM|IN_ISDIR leaving the tree: the parent listed, every watch in it let go",
         [](Tree& t) { rename(t.At("d").c_str(), (t.outside + "/d").c_str()); }, ".: listing", "", -2},
        {"IN_ATTRIB|IN_ISDIR, and the directory's own IN_ATTRIB: the parent listed, the directory walked whole",
         [](Tree& t) { chmod(t.At("e").c_str(), 0700); }, ".: listing; e: subtree", "", 0},
        {"the root's own IN_ATTRIB: the whole tree walked", [](Tree& t) { chmod(t.root.c_str(), 0700); }, ".: subtree",
         "", 0},

        // What the watch was told to leave alone.
        {"IN_CREATE|IN_ISDIR under a watch of the root alone: the root listed, nothing below walked or watched",
         [](Tree& t) {
             MakeDir(t.At("new"));
             WriteFile(t.At("new.txt"), "new");
         },
         ".: listing new.txt", "new.txt done", 0, nullptr, nullptr, "", /*rootAlone*/ true},
        {"IN_CREATE|IN_ISDIR of a directory left out: walked by nobody, watched by nobody",
         [](Tree& t) { MakeDir(t.At("e/skip")); }, "e: listing; e/skip: subtree", "", 0, nullptr,
         [](Tree& t) { WriteFile(t.At("e/skip/f.txt"), "f"); }, "", false, "e/skip"},
        {"a write below a directory left out: nothing", [](Tree& t) { WriteFile(t.At("e/skip/f.txt"), "f"); }, "", "",
         0, [](Tree& t) { MakeDir(t.At("e/skip")); }, nullptr, "", false, "e/skip"},

        // Shut to the user, and opened again.
        {"IN_ATTRIB|IN_ISDIR of a directory whose watch was refused: walked whole and watched now",
         [](Tree& t) { chmod(t.At("d").c_str(), 0755); }, ".: listing; d: subtree", "", 2,
         [](Tree& t) {
             MakeDir(t.At("d"));
             chmod(t.At("d").c_str(), 0);
         },
         nullptr, "", false, "", /*asNobody*/ true},
        {"IN_ATTRIB of a directory readable but not searchable, made searchable: the directories below it watched now",
         [](Tree& t) { chmod(t.At("d").c_str(), 0755); }, ".: listing; d: subtree", "", 1,
         [](Tree& t) {
             MakeDir(t.At("d"));
             MakeDir(t.At("d/sub"));
             chmod(t.At("d").c_str(), 0444);
         },
         nullptr, "", false, "", /*asNobody*/ true},

        // The root, the mounts, the queue: everything.
        {"the root's IN_MOVE_SELF: everything, the root changed",
         [](Tree& t) { rename(t.root.c_str(), (t.outside + "/old-root").c_str()); }, "everything (root changed)", "",
         kUnchecked},
        {"the root's IN_DELETE_SELF and IN_IGNORED: everything, the root changed",
         [](Tree& t) { fixture::RemoveTree(t.root); }, "everything (root changed)", nullptr, kUnchecked},
        {"the root's IN_UNMOUNT: everything, the root changed", [](Tree& t) { t.Unmount(""); },
         "everything (root changed)", nullptr, kUnchecked, [](Tree& t) { t.Mount(""); }},
        {"IN_UNMOUNT and IN_IGNORED of a file system below the root: everything, a mount changed; the watch of its "
         "root let go, the directory it covered watched",
         [](Tree& t) { t.Unmount("e"); }, "everything (mount changed)", "", 0, [](Tree& t) { t.Mount("e"); },
         [](Tree& t) { WriteFile(t.At("e/f.txt"), "f"); }, "e: f.txt"},
        {"IN_UNMOUNT of a file system below the root mounted again before the poll (which the mount table may not "
         "tell): everything, a mount changed; the new one's root watched",
         [](Tree& t) {
             t.Unmount("e");
             t.Mount("e");
         },
         "everything (mount changed)", "", 0, [](Tree& t) { t.Mount("e"); },
         [](Tree& t) { WriteFile(t.At("e/f.txt"), "f"); }, "e: f.txt"},
        {"a file system mounted below the root, which no event tells: everything, a mount changed; its root watched",
         [](Tree& t) { t.Mount("e"); }, "everything (mount changed)", "", kUnchecked, nullptr,
         [](Tree& t) { WriteFile(t.At("e/f.txt"), "f"); }, "e: f.txt"},
        {"IN_Q_OVERFLOW: everything, an overflow; a directory made while events were dropped watched",
         [](Tree& t) {
             Flood(t);
             MakeDir(t.At("e/late"));
         },
         "everything (overflow)", nullptr, 1, nullptr, [](Tree& t) { WriteFile(t.At("e/late/f.txt"), "f"); },
         "e/late: f.txt"},

        // Given back.
        {"changes put back are taken again with those that came since",
         [](Tree& t) {
             WriteFile(t.At("a.txt"), "again");
             t.watch->Poll();
             const ChangeSet taken = t.watch->TakeChanges();
             WriteFile(t.At("d/b.txt"), "again");
             t.watch->PutBack(taken);
         },
         ".: a.txt; d: b.txt", "a.txt done, d/b.txt done", 0},
    };
    for (const Case& c : cases) {
        const fixture::TempTree tree;
        const std::string wrong = c.asNobody ? RunAsNobody(c, tree.Path("box")) : RunCase(c, tree.Root());
        EXPECT_EQ(wrong, "") << c.events;
    }
}

}  // namespace
