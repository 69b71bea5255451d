// What the fixture makers share: a seeded generator, directories and files
// made with their times set explicitly, and a stop with the reason on any
// error, so that a tree is made whole or not at all.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchCommon.h"

namespace qmfixtures {

// splitmix64: tiny, seedable, and the same on every compiler and library.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t Below(uint64_t n) { return Next() % n; }
};

[[noreturn]] inline void Die(const std::string& what) {
    std::fprintf(stderr, "qm_fixtures: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

inline void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + path);
}

inline void WriteFile(const std::string& path, const char* data, size_t size, int64_t sec, long nsec) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("open " + path);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) Die("write " + path);
        done += static_cast<size_t>(n);
    }
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    if (futimens(fd, times) != 0) Die("futimens " + path);
    if (close(fd) != 0) Die("close " + path);
}

inline int64_t OldTime(Rng& rng) { return qmbench::kReferenceTime - 1 - static_cast<int64_t>(rng.Below(30 * 86400)); }
inline int64_t NewTime(Rng& rng) { return qmbench::kReferenceTime + 1 + static_cast<int64_t>(rng.Below(3600)); }
inline long Nanos(Rng& rng) { return static_cast<long>(rng.Below(1000000000)); }

}  // namespace qmfixtures
