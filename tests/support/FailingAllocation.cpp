/*
 * Replaces the global new and delete forms so that one chosen allocation throws and the blocks not
 * yet freed are counted. The replaced forms of new draw on one countdown, which a
 * FailingAllocation sets when it is made and turns off when it goes. The countdown and the failed
 * flag belong to the whole process, so a second object made while one lives would overwrite the
 * first one's number.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#ifndef _WIN32
#include <dirent.h>
#endif

namespace {

std::atomic<long> g_countdown{-1};  // -1: no allocation fails
std::atomic<bool> g_failed{false};
std::atomic<long> g_live{0};

void* Allocate(std::size_t n) {
    long left = g_countdown.load();
    // The exchange reloads left when another thread changed the countdown first. With nth 2, two
    // allocations take 2 and 1 and succeed, the third takes 0 and throws, and the countdown rests
    // at -1, so later ones succeed.
    while (left >= 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        g_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a shortage, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) {
        ++g_live;
        return p;
    }
    throw std::bad_alloc();
}

void Release(void* p) {
    if (p == nullptr) return;
    --g_live;
    std::free(p);
}

}  // namespace

// Every form that the program or the library may call, so that each new
// meets its own delete.
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace fixture {

FailingAllocation::FailingAllocation(long nth) {
    g_failed = false;
    g_countdown = nth;
}

FailingAllocation::~FailingAllocation() { g_countdown = -1; }

bool FailingAllocation::Failed() const { return g_failed; }

long LiveAllocations() { return g_live; }

long OpenHandleCount() {
#ifdef _WIN32
    return 0;
#else
    // The count takes in "." and ".." and the descriptor that opendir holds itself, so compare two
    // calls rather than read one.
    long n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++n;
        closedir(dir);
    }
    return n;
#endif
}

}  // namespace fixture
