// Builds the benchmark trees under one directory, the same bytes, names and
// times on every run, so figures from different days compare:
//   T1       100,000 files of 1 to 4 KiB in 1,110 directories, 3 and 4 levels
//            deep; 1,000 of them (spread by a seeded shuffle) newer than the
//            reference time, 100 more written within its very second (which
//            must not count as later);
//   T2       200 files of 1 MiB and 5 of 64 MiB, all newer;
//   deep     a chain of 100 nested directories with two files per level;
//   wide     one directory of 50,000 files;
//   dirs20k  20,000 empty directories (100 x 199 below 100 top directories);
//   huge     one file of 3 GiB, newer, and nothing else.
// File times are set explicitly, relative to a fixed reference time, so the
// trees do not depend on the clock of the day they were made.
//
// Usage: qm_fixtures DIR   (prints the reference time when done); the large
// trees have a maker of their own (fixtures_large.cpp).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "FixtureFiles.h"

namespace {

using namespace qmfixtures;

// Random bytes, so no file system or cache can shortcut zeros or repeats.
std::vector<char> RandomBytes(Rng& rng, size_t size) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = rng.Next();
        std::memcpy(&bytes[i], &v, 8);
    }
    return bytes;
}

void MakeT1(const std::string& root) {
    Rng rng(1);
    const std::vector<char> pool = RandomBytes(rng, 64 * 1024);
    MakeDir(root);
    // The leaf directories in walk-independent order: a/b/c (level 3) and
    // a/b/c/d (level 4), 100 files in each.
    std::vector<std::string> leaves;
    for (int a = 0; a < 10; ++a) {
        std::string pa = root + "/a" + std::to_string(a);
        MakeDir(pa);
        for (int b = 0; b < 10; ++b) {
            std::string pb = pa + "/b" + std::to_string(b);
            MakeDir(pb);
            for (int c = 0; c < 5; ++c) {
                std::string pc = pb + "/c" + std::to_string(c);
                MakeDir(pc);
                MakeDir(pc + "/d0");
                leaves.push_back(pc);
                leaves.push_back(pc + "/d0");
            }
        }
    }
    const int kFiles = 100000;
    // 0 old, 1 newer, 2 within the reference second.
    std::vector<unsigned char> kind(kFiles, 0);
    std::vector<int> order(kFiles);
    for (int i = 0; i < kFiles; ++i) order[i] = i;
    for (int i = kFiles - 1; i > 0; --i) std::swap(order[i], order[rng.Below(static_cast<uint64_t>(i) + 1)]);
    for (int i = 0; i < 1000; ++i) kind[order[i]] = 1;
    for (int i = 1000; i < 1100; ++i) kind[order[i]] = 2;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%06d.dat", i);
        size_t size = 1024 + rng.Below(3073);
        size_t offset = rng.Below(pool.size() - size);
        int64_t sec = kind[i] == 1 ? NewTime(rng) : kind[i] == 2 ? qmbench::kReferenceTime : OldTime(rng);
        WriteFile(leaves[static_cast<size_t>(i) / 100] + name, pool.data() + offset, size, sec, Nanos(rng));
    }
}

void MakeT2(const std::string& root) {
    Rng rng(2);
    MakeDir(root);
    for (int m = 0; m < 5; ++m) MakeDir(root + "/m" + std::to_string(m));
    const std::vector<char> big = RandomBytes(rng, 64u << 20);
    for (int i = 0; i < 200; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/m%d/mb%03d.bin", i % 4, i);
        // Each file a different 1 MiB window of the random block.
        size_t offset = static_cast<size_t>(i) * 4096 * 13 % ((63u << 20));
        WriteFile(root + name, big.data() + offset, 1u << 20, NewTime(rng), Nanos(rng));
    }
    for (int i = 0; i < 5; ++i) {
        std::vector<char> bytes = big;
        bytes[0] = static_cast<char>(i);  // five distinct files
        char name[48];
        std::snprintf(name, sizeof name, "/m%d/big%d.bin", i, i);
        WriteFile(root + name, bytes.data(), bytes.size(), NewTime(rng), Nanos(rng));
    }
}

void MakeDeep(const std::string& root) {
    Rng rng(3);
    const std::vector<char> pool = RandomBytes(rng, 8192);
    std::string dir = root;
    MakeDir(dir);
    for (int level = 0; level < 100; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "/l%03d", level);
        dir += name;
        MakeDir(dir);
        for (int f = 0; f < 2; ++f) {
            char file[32];
            std::snprintf(file, sizeof file, "/x%03d_%d.dat", level, f);
            bool newer = f == 0 && level % 10 == 9;
            WriteFile(dir + file, pool.data(), 2048, newer ? NewTime(rng) : OldTime(rng), Nanos(rng));
        }
    }
}

void MakeWide(const std::string& root) {
    Rng rng(4);
    const std::vector<char> pool = RandomBytes(rng, 8192);
    MakeDir(root);
    for (int i = 0; i < 50000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/w%05d.dat", i);
        bool newer = i % 100 == 37;
        WriteFile(root + name, pool.data() + rng.Below(4096), 256, newer ? NewTime(rng) : OldTime(rng), Nanos(rng));
    }
}

void MakeDirs20k(const std::string& root) {
    MakeDir(root);
    for (int p = 0; p < 100; ++p) {
        char top[16];
        std::snprintf(top, sizeof top, "/p%02d", p);
        MakeDir(root + top);
        for (int q = 0; q < 199; ++q) {
            char sub[16];
            std::snprintf(sub, sizeof sub, "/q%03d", q);
            MakeDir(root + top + sub);
        }
    }
}

// Written 64 MiB at a time, each piece a little different, so the file is
// dense on disk (no holes to skip) and no two pieces are one extent.
void MakeHuge(const std::string& root) {
    Rng rng(5);
    MakeDir(root);
    std::vector<char> piece = RandomBytes(rng, 64u << 20);
    const std::string path = root + "/huge.bin";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("open " + path);
    for (int i = 0; i < 48; ++i) {
        piece[0] = static_cast<char>(i);
        if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) Die("write " + path);
    }
    struct timespec times[2] = {{NewTime(rng), Nanos(rng)}, {0, 0}};
    times[1] = times[0];
    if (futimens(fd, times) != 0) Die("futimens " + path);
    if (close(fd) != 0) Die("close " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qm_fixtures DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    MakeDir(out);
    // Made afresh: nothing of an earlier version, or of a maker stopped
    // halfway, stays behind.
    for (const char* tree : {"T1", "T2", "deep", "wide", "dirs20k", "huge"})
        std::filesystem::remove_all(out + "/" + tree);
    MakeT1(out + "/T1");
    MakeT2(out + "/T2");
    MakeDeep(out + "/deep");
    MakeWide(out + "/wide");
    MakeDirs20k(out + "/dirs20k");
    MakeHuge(out + "/huge");
    std::printf("%lld\n", static_cast<long long>(qmbench::kReferenceTime));
    return 0;
}
