// Makes the program's own allocations fail on purpose. The test executable
// that links FailingAllocation.cpp replaces the global operator new: while a
// FailingAllocation lives, the allocation with the given number (0 is the
// next one) throws std::bad_alloc, as a real shortage would.
#pragma once

namespace fixture {

class FailingAllocation {
public:
    explicit FailingAllocation(long nth);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // True once the chosen allocation has failed.
    bool Failed() const;
};

// Open descriptors (POSIX) or handles (Windows) of this process.
long OpenHandleCount();

}  // namespace fixture
