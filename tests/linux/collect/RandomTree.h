// Random changes to a real tree, of the kinds where a watch's events say
// least, and what the collection rules say a full pass leaves of the tree,
// worked out from the tree alone: the oracle that the watch's passes and
// the command's are held to. A change says what it did, so that a test
// that fails can print every change up to it; QM_DIFFERENTIAL_SEED and
// QM_DIFFERENTIAL_RUNS pick the seeds.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SysFixture.h"
#include "TempTree.h"
#include "UserNamespace.h"

namespace fixture {

using Snapshot = std::map<std::string, std::string>;  // name -> content and mode, readable files only

inline Snapshot SnapshotOf(const std::string& directory, const std::string& prefix = "") {
    Snapshot snapshot;
    for (const std::string& name : ListNames(directory)) {
        const std::string path = directory + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (access(path.c_str(), R_OK | X_OK) != 0) continue;
            Snapshot below = SnapshotOf(path, prefix + name + "/");
            snapshot.insert(below.begin(), below.end());
        } else if (S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0) {
            snapshot[prefix + name] = ReadFile(path) + "\n(mode " + std::to_string(st.st_mode & 07777) + ")";
        }
    }
    return snapshot;
}

inline void EmptyDirectory(const std::string& directory) {
    for (const std::string& name : ListNames(directory)) RemoveTree(directory + "/" + name);
}

struct RandomTreeOptions {
    bool mounts = false;  // mount and unmount below the root (needs CAP_SYS_ADMIN)
    bool exclusions = false;
};

// The parts of a random tree left out when it has exclusions: files and
// directories named *.o, and the directory d2/skip; as patterns, those of
// kRandomTreeExclusions.
inline const std::vector<std::string> kRandomTreeExclusions = {"*.o", "d2/skip/"};

inline bool LeftOutOfRandomTree(const std::string& relative, bool isDirectory) {
    const std::string name = relative.substr(relative.find_last_of('/') + 1);
    return (name.size() > 2 && name.compare(name.size() - 2, 2, ".o") == 0) || (isDirectory && relative == "d2/skip");
}

// What the rules say a full pass leaves, worked out from the tree alone: of
// the regular files last written at or after the reference instant, by
// bare name, the newest that can be read (on equal times the later path in
// byte order), an empty one as much as any, its copy with its mode less
// the umask and read and write for its owner. And whether the pass meets
// something it cannot read: a directory, or a file newer than the one of
// its name that is collected.
struct RuledPass {
    Snapshot collected;
    bool unreadable = false;
};

inline RuledPass WhatTheRulesLeave(const std::string& target, int64_t since, bool withExclusions) {
    struct File {
        std::string relative;
        int64_t written;
        bool readable;
        unsigned mode;
    };
    std::map<std::string, std::vector<File>> byName;
    RuledPass rules;
    std::function<void(const std::string&)> walk = [&](const std::string& directory) {
        const std::string at = directory.empty() ? target : target + "/" + directory;
        for (const std::string& name : ListNames(at)) {
            const std::string relative = directory.empty() ? name : directory + "/" + name;
            struct stat st;
            if (lstat((target + "/" + relative).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (withExclusions && LeftOutOfRandomTree(relative, true)) continue;
                if (access((target + "/" + relative).c_str(), R_OK | X_OK) != 0) {
                    rules.unreadable = true;
                    continue;
                }
                walk(relative);
            } else if (S_ISREG(st.st_mode)) {
                const int64_t written = static_cast<int64_t>(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
                if (written < since || (withExclusions && LeftOutOfRandomTree(relative, false))) continue;
                byName[name].push_back({relative, written, access((target + "/" + relative).c_str(), R_OK) == 0,
                                        static_cast<unsigned>(st.st_mode & 07777)});
            }
        }
    };
    walk("");
    const mode_t mask = umask(0);
    umask(mask);
    for (auto& [name, files] : byName) {
        std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
            return a.written != b.written ? a.written > b.written : a.relative > b.relative;
        });
        for (const File& file : files) {
            if (!file.readable) {
                rules.unreadable = true;
                continue;
            }
            rules.collected[name] = ReadFile(target + "/" + file.relative) + "\n(mode " +
                                    std::to_string((file.mode & 0777 & ~mask) | 0600) + ")";
            break;
        }
    }
    return rules;
}

// The first name on which two results differ, or "".
inline std::string FirstDifference(const Snapshot& ours, const Snapshot& rules) {
    for (const auto& [name, content] : rules) {
        const auto it = ours.find(name);
        if (it == ours.end()) return name + " is missing";
        if (it->second != content)
            return name + " holds \"" + it->second.substr(0, 60) + "\", not \"" + content.substr(0, 60) + "\"";
    }
    for (const auto& entry : ours)
        if (!rules.count(entry.first)) return entry.first + " should not be there";
    return "";
}

class RandomTree {
public:
    RandomTree(const std::string& target, const std::string& result, const std::string& outside, int64_t since,
               unsigned seed, const RandomTreeOptions& options)
        : m_target(target), m_result(result), m_outside(outside), m_since(since), m_random(seed), m_options(options) {}

    // One random change to the tree or to the result; says what it did.
    std::string Change() {
        const int op = Pick(100);
        const std::string file = AnyFile();
        const std::string path = m_target + "/" + file;
        std::ostringstream what;
        if (op < 22 || file.empty()) {
            const std::string made = Dir() + "/" + Name();
            const std::string at = m_target + "/" + made;
            // A file made unreadable or read-only is written again; a link
            // there is replaced, not written through; a directory there is
            // left alone.
            struct stat st;
            if (lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "nothing: " + made + " is a directory";
            if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RemoveFile(at);
            chmod(at.c_str(), 0644 | (Pick(4) == 0 ? 0111 : 0));
            WriteFile(at, Content());
            what << "write " << made;
        } else if (op < 28) {
            std::string content = ReadFile(path);  // readable: AnyFile picks only such
            for (char& c : content) c = static_cast<char>('A' + Pick(26));
            Writable(path);
            WriteFile(path, content);
            what << "rewrite in place " << file;
        } else if (op < 32) {
            Writable(path);
            FILE* f = std::fopen(path.c_str(), "a");
            if (f == nullptr) throw std::runtime_error("append " + file);
            std::fputs("+appended", f);
            std::fclose(f);
            what << "append " << file;
        } else if (op < 35) {
            Writable(path);
            WriteFile(path, "");
            what << "empty " << file;
        } else if (op < 40) {
            RemoveFile(path);
            what << "delete " << file;
        } else if (op < 45) {
            const std::string to = Dir() + "/" + Name();
            if (!IsDirectory(m_target + "/" + to)) rename(path.c_str(), (m_target + "/" + to).c_str());
            what << "rename " << file << " to " << to << " (over what was there)";
        } else if (op < 48) {
            chmod(path.c_str(), 0);
            m_unreadable.push_back(path);
            what << "make unreadable " << file;
        } else if (op < 51 && !m_unreadable.empty()) {
            const std::string back = m_unreadable.back();
            m_unreadable.pop_back();
            chmod(back.c_str(), Pick(2) ? 0644 : 0600);
            what << "make readable " << back;
        } else if (op < 54) {
            SetWriteTimeNs(path, m_since - 1);
            what << "date a nanosecond before the reference " << file;
        } else if (op < 56) {
            SetWriteTimeNs(path, m_since);
            what << "date at the reference " << file;
        } else if (op < 62) {
            return ShareAName(file);
        } else if (op < 65) {
            const std::string from = "d" + std::to_string(Pick(3)), to = "d" + std::to_string(3 + Pick(2));
            rename((m_target + "/" + from).c_str(), (m_target + "/" + to).c_str());
            rename((m_target + "/" + to).c_str(), (m_target + "/" + from).c_str());
            rename((m_target + "/" + from).c_str(), (m_target + "/" + to).c_str());
            what << "move directory " << from << " to " << to;
        } else if (op < 68) {
            return MoveDirectory();
        } else if (op < 70) {
            const std::string victim = "d" + std::to_string(Pick(5));
            RemoveTree(m_target + "/" + victim);
            what << "delete the subtree " << victim;
        } else if (op < 72) {
            const std::string directory = m_target + "/d" + std::to_string(Pick(3));
            const bool shut = Pick(2) == 0;
            chmod(directory.c_str(), shut ? 0 : 0755);
            what << (shut ? "shut " : "open ") << directory;
        } else if (op < 75 && !m_options.exclusions) {
            // Not where parts are left out: a write through a link in such a
            // part would be one through a link from outside the tree, which
            // no event reports.
            const std::string to = Dir() + "/" + Name();
            link(path.c_str(), (m_target + "/" + to).c_str());
            what << "hard link " << file << " as " << to;
        } else if (op < 77) {
            const std::string to = Dir() + "/" + Name();
            symlink(path.c_str(), (m_target + "/" + to).c_str());
            what << "symbolic link " << to;
        } else if (op < 81 && m_open.size() < 3) {
            return OpenForWriting(file.empty() || Pick(2) ? Dir() + "/" + Name() : file);
        } else if (op < 88 && !m_open.empty()) {
            const auto open = std::next(m_open.begin(), Pick(static_cast<int>(m_open.size())));
            const std::string more = Content();
            if (write(open->second, more.data(), more.size()) != static_cast<ssize_t>(more.size()))
                throw std::runtime_error("write to " + open->first);
            return "write more to the open " + open->first;
        } else if (op < 91 && !m_open.empty()) {
            const auto open = std::next(m_open.begin(), Pick(static_cast<int>(m_open.size())));
            const std::string what = "close the open " + open->first;
            close(open->second);
            m_open.erase(open);
            return what;
        } else {
            return ChangeResult();
        }
        return what.str();
    }

    // A queue overflow: more events than the kernel's queue holds, before
    // the watch reads any.
    std::string Flood() {
        const long queue = ReadProcSys("/proc/sys/fs/inotify/max_queued_events");
        const std::string a = m_target + "/flood-a.log", b = m_target + "/flood-b.log";
        for (long i = 0; i <= queue / 2 + 16; ++i) {
            WriteFile(a, "a");
            WriteFile(b, "b");
        }
        return "flood the queue with " + std::to_string(queue + 32) + " writes";
    }

    std::string Mount() {
        const std::string point = m_target + "/mnt";
        MakeDir(point);
        if (mount("tmpfs", point.c_str(), "tmpfs", 0, "size=4m,mode=0777") != 0)
            throw std::runtime_error("mount tmpfs");
        WriteFile(point + "/mounted.txt", "on the mount");
        m_mounted = true;
        return "mount a tmpfs at mnt and write in it";
    }

    std::string Unmount() {
        if (!m_mounted) return "nothing mounted";
        m_mounted = false;
        if (umount2((m_target + "/mnt").c_str(), MNT_DETACH) != 0) throw std::runtime_error("umount");
        return "unmount mnt";
    }

    std::string MoveRoot() {
        const std::string away = m_outside + "/old-root-" + std::to_string(++m_moves);
        if (m_mounted) Unmount();
        if (rename(m_target.c_str(), away.c_str()) != 0) throw std::runtime_error("move the root");
        MakeDir(m_target);
        WriteFile(m_target + "/a.txt", "in the new root");
        m_unreadable.clear();
        return "move the root away and make it again";
    }

    // The bare names of the files in the tree whose writers hold them
    // open, under whichever names they have now (a hard link is written
    // through with the name it was opened by).
    std::set<std::string> NamesBeingWritten() const {
        std::set<std::pair<dev_t, ino_t>> open;
        for (const auto& file : m_open) {
            struct stat st;
            if (fstat(file.second, &st) == 0) open.insert({st.st_dev, st.st_ino});
        }
        std::set<std::string> names;
        if (open.empty()) return names;
        std::function<void(const std::string&)> walk = [&](const std::string& directory) {
            for (const std::string& name : ListNames(directory)) {
                const std::string path = directory + "/" + name;
                struct stat st;
                if (lstat(path.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    if (access(path.c_str(), R_OK | X_OK) == 0) walk(path);
                } else if (open.count({st.st_dev, st.st_ino})) {
                    names.insert(name);
                }
            }
        };
        walk(m_target);
        return names;
    }

    ~RandomTree() {
        for (const auto& open : m_open) close(open.second);
        if (m_mounted) umount2((m_target + "/mnt").c_str(), MNT_DETACH);
    }

private:
    static bool IsDirectory(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // A file made read-only (through a hard link in the result, say) is
    // written by its owner all the same.
    static void Writable(const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), (st.st_mode & 07777) | 0200);
    }

    // A file opened for writing, and written, and left open: its writer
    // goes on later, or closes it.
    std::string OpenForWriting(const std::string& relative) {
        const std::string at = m_target + "/" + relative;
        if (IsDirectory(at)) return "nothing: " + relative + " is a directory";
        struct stat st;
        if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RemoveFile(at);
        chmod(at.c_str(), 0644);
        const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (Pick(2) ? O_APPEND : O_TRUNC), 0644);
        if (fd < 0) throw std::runtime_error("open " + relative);
        const std::string content = Content();
        if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            throw std::runtime_error("write " + relative);
        m_open.emplace_back(relative, fd);
        return "open for writing and write " + relative;
    }

    // Another file of file's name, newer, older or at the same time.
    std::string ShareAName(const std::string& file) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        const std::string other = Dir() + "/" + name;
        const std::string at = m_target + "/" + other;
        if (other == file || IsDirectory(at)) return "nothing: " + other + " is the file or a directory";
        const int64_t written = ModifiedNs(m_target + "/" + file);
        const int when = Pick(3);
        struct stat st;
        if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RemoveFile(at);
        chmod(at.c_str(), 0644);
        WriteFile(at, Content());
        SetWriteTimeNs(at, written + (when == 0 ? -1000 : when == 1 ? 0 : 1000));
        return "write " + other +
               (when == 0   ? " just before "
                : when == 1 ? " at the same time as "
                            : " just after ") +
               file;
    }

    // A directory moved within the tree, out of it, or into it.
    std::string MoveDirectory() {
        const int kind = Pick(3);
        const std::string inside = m_target + "/d" + std::to_string(Pick(5));
        if (kind == 0) {
            const std::string to = m_target + "/d" + std::to_string(Pick(3)) + "/moved" + std::to_string(Pick(3));
            if (to.compare(0, inside.size() + 1, inside + "/") == 0) return "nothing: a move into itself";
            rename(inside.c_str(), to.c_str());
            return "move " + inside + " to " + to;
        }
        const std::string away = m_outside + "/kept-" + std::to_string(Pick(3));
        if (kind == 1) {
            RemoveTree(away);
            rename(inside.c_str(), away.c_str());
            return "move " + inside + " out of the tree";
        }
        if (!IsDirectory(away)) {
            MakeDir(away);
            MakeDir(away + "/sub");
            WriteFile(away + "/sub/" + Name(), Content());
            WriteFile(away + "/" + Name(), Content());
        }
        RemoveTree(inside);
        rename(away.c_str(), inside.c_str());
        return "move " + away + " into the tree as " + inside;
    }

    std::string ChangeResult() {
        std::vector<std::string> names = ListNames(m_result);
        if (names.empty()) return "nothing in the result to change";
        std::sort(names.begin(), names.end());
        const std::string name = names[static_cast<size_t>(Pick(static_cast<int>(names.size())))];
        const std::string path = m_result + "/" + name;
        const int op = Pick(5);
        // A copy that is a link to its source is the source itself: a write
        // or chmod through it would be one from outside the tree, which no
        // event reports. It is replaced, or only deleted.
        struct stat st;
        const bool linked = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
        if (linked && (op == 2 || op == 3)) return "nothing: the copy " + name + " is a link to its source";
        if (linked && op == 1) RemoveFile(path);
        if (op == 0) {
            RemoveTree(path);
            return "delete the copy " + name;
        }
        if (op == 1) {
            chmod(path.c_str(), 0644);
            WriteFile(path, "edited by the user");
            return "edit the copy " + name;
        }
        if (op == 2) {
            chmod(path.c_str(), 0444);
            return "make the copy read-only " + name;
        }
        if (op == 3) {
            chmod(path.c_str(), 0644);
            return "make the copy writable " + name;
        }
        // The copy made a hard link to a source of the same name: replacing
        // it must not write the source.
        for (const auto& entry : SnapshotOf(m_target)) {
            const size_t slash = entry.first.find_last_of('/');
            if (entry.first.substr(slash + 1) != name) continue;
            RemoveTree(path);
            link((m_target + "/" + entry.first).c_str(), path.c_str());
            return "link the copy " + name + " to its source " + entry.first;
        }
        return "nothing to link " + name + " to";
    }

    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    std::string Dir() {
        static const char* const kDirs[] = {".", "d0", "d1", "d2", "d0/e", "d1/e/f", "d2/skip"};
        std::string dir = kDirs[Pick(m_options.exclusions ? 7 : 6)];
        if (dir != ".") {
            std::string made = m_target;
            size_t begin = 0;
            for (;;) {
                const size_t slash = dir.find('/', begin);
                made += "/" + dir.substr(begin, slash == std::string::npos ? slash : slash - begin);
                if (IsDirectory(made)) chmod(made.c_str(), 0755);
                MakeDir(made);
                if (slash == std::string::npos) break;
                begin = slash + 1;
            }
        }
        return dir;
    }
    std::string Name() {
        static const char* const kNames[] = {"a.txt", "b.txt", "c.bin", "report", ".hidden", "x.o"};
        return kNames[Pick(m_options.exclusions ? 6 : 5)];
    }
    std::string Content() {
        const int kind = Pick(10);
        if (kind == 0) return "";
        if (kind == 1) return std::string(40000 + Pick(1000), static_cast<char>('a' + Pick(26)));
        std::string content(static_cast<size_t>(1 + Pick(300)), ' ');
        for (char& c : content) c = static_cast<char>('a' + Pick(26));
        return content;
    }
    // A readable file of the tree, or "" when there is none.
    std::string AnyFile() {
        const Snapshot files = SnapshotOf(m_target);
        std::vector<std::string> names;
        for (const auto& entry : files)
            if (entry.first.rfind("mnt/", 0) != 0 && entry.first.rfind("flood-", 0) != 0) names.push_back(entry.first);
        if (names.empty()) return "";
        return names[static_cast<size_t>(Pick(static_cast<int>(names.size())))];
    }

    std::string m_target, m_result, m_outside;
    int64_t m_since;
    std::mt19937 m_random;
    RandomTreeOptions m_options;
    std::vector<std::string> m_unreadable;
    bool m_mounted = false;
    int m_moves = 0;
    std::vector<std::pair<std::string, int>> m_open;  // files held open for writing, as opened, and their descriptors
};

// The first seed: QM_DIFFERENTIAL_SEED, or a random one.
inline unsigned FirstDifferentialSeed() {
    const char* given = std::getenv("QM_DIFFERENTIAL_SEED");
    return given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device()();
}

// How many seeds from it: QM_DIFFERENTIAL_RUNS, or one.
inline int DifferentialRuns() {
    const char* given = std::getenv("QM_DIFFERENTIAL_RUNS");
    return given ? std::max(1, std::atoi(given)) : 1;
}

}  // namespace fixture
