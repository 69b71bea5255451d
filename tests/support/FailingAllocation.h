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

// Blocks of memory from operator new not yet given back.
long LiveAllocations();
// Open descriptors of this process (POSIX). Wine answers 0 for its handles,
// so there a leaked handle shows through the memory that holds it.
long OpenHandleCount();

}  // namespace fixture
