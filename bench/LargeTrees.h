// The shape of the large trees, shared by their maker and by the driver that
// writes into them: each a root with top directories, leaf directories
// below them, and a number of empty files in every leaf.
#pragma once

#include <cstdio>
#include <string>

namespace qmbench {

struct LargeTree {
    const char* name;
    int tops;          // directories below the root
    int leavesPerTop;  // directories below each of those
    int filesPerLeaf;
    // Files named by their place in their leaf ("n00" ...), so that every
    // name is shared by a file in each leaf, and all of them written after
    // the reference time; else each file's name is its own, and a tenth
    // of them are newer.
    bool sharedNames = false;

    int Leaves() const { return tops * leavesPerTop; }
    long Files() const { return static_cast<long>(Leaves()) * filesPerLeaf; }
    // 1 + tops + leaves: the root counts.
    int Directories() const { return 1 + tops + Leaves(); }

    // Leaf k (0 <= k < Leaves()), below root.
    std::string Leaf(const std::string& root, int k) const {
        char path[32];
        std::snprintf(path, sizeof path, "/d%03d/e%03d", k / leavesPerTop, k % leavesPerTop);
        return root + path;
    }
};

// 1,000,000 files in 10,000 leaf directories, and the same shape at a tenth
// of the size, so that a figure that does not grow with the tree shows it.
constexpr LargeTree kFiles1M{"files1m", 100, 100, 100};
constexpr LargeTree kFiles100k{"files100k", 10, 100, 100};
// One directory of 200,000 files.
constexpr LargeTree kDirectory200k{"dir200k", 1, 1, 200000};
// The million files' shape with 100 names, each shared by 10,000 files, all
// of them candidates: what a candidate costs when its name is shared.
constexpr LargeTree kShared1M{"shared1m", 100, 100, 100, true};

// The share of a large tree's files written after the reference time
// (every tenth, by a seeded shuffle): the candidates of a watch whose
// reference is the fixed one.
constexpr int kLargeNewerEvery = 10;

}  // namespace qmbench
