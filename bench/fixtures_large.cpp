// Builds the large benchmark trees, once, beside the others: the trees of
// LargeTrees.h, every file empty (a million small files would take 4 GiB of
// blocks; a stat, a listing and an inotify event cost the same for an empty
// file), every tenth written after the reference time and the rest before
// it (every file, in the tree of shared names), times set explicitly as for
// the other trees. A tree that was there is
// removed first, so a maker stopped halfway leaves no part of one behind
// (the stamp is written only after the maker ends).
//
// Usage: qm_fixtures_large DIR
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "FixtureFiles.h"
#include "LargeTrees.h"

namespace {

using namespace qmfixtures;

void MakeLargeTree(const std::string& root, const qmbench::LargeTree& shape, uint64_t seed) {
    Rng rng(seed);
    std::filesystem::remove_all(root);
    MakeDir(root);
    const long files = shape.Files();
    // Which files are newer: a seeded shuffle, so they are spread over the
    // directories and not bunched at the start of each.
    std::vector<int> order(static_cast<size_t>(files));
    std::iota(order.begin(), order.end(), 0);
    for (long i = files - 1; i > 0; --i) std::swap(order[i], order[rng.Below(static_cast<uint64_t>(i) + 1)]);
    std::vector<bool> newer(static_cast<size_t>(files), shape.sharedNames);
    for (long i = 0; i < files / qmbench::kLargeNewerEvery; ++i) newer[order[i]] = true;

    for (int top = 0; top < shape.tops; ++top) {
        char name[16];
        std::snprintf(name, sizeof name, "/d%03d", top);
        MakeDir(root + name);
    }
    long file = 0;
    for (int leaf = 0; leaf < shape.Leaves(); ++leaf) {
        const std::string directory = shape.Leaf(root, leaf);
        MakeDir(directory);
        for (int i = 0; i < shape.filesPerLeaf; ++i, ++file) {
            char name[32];
            if (shape.sharedNames)
                std::snprintf(name, sizeof name, "/n%02d", i);
            else
                std::snprintf(name, sizeof name, "/f%07ld", file);
            const int64_t sec = newer[file] ? NewTime(rng) : OldTime(rng);
            WriteFile(directory + name, nullptr, 0, sec, Nanos(rng));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qm_fixtures_large DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    MakeDir(out);
    MakeLargeTree(out + "/" + qmbench::kFiles100k.name, qmbench::kFiles100k, 11);
    MakeLargeTree(out + "/" + qmbench::kDirectory200k.name, qmbench::kDirectory200k, 12);
    MakeLargeTree(out + "/" + qmbench::kFiles1M.name, qmbench::kFiles1M, 13);
    MakeLargeTree(out + "/" + qmbench::kShared1M.name, qmbench::kShared1M, 14);
    return 0;
}
