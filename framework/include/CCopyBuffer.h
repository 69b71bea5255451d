// The memory that a copy pass reads each file into. One block serves the
// whole pass: it grows to the largest file met so far and is handed out again
// for every file, so a pass faults its pages in once instead of once per file
// (a fresh block per file made copying large files many times slower than
// cp). The block is returned to the system when the buffer is destroyed, at
// the end of the pass, also when an error ends it.
#pragma once

#include <cstddef>
#include <cstdint>

class CCopyBuffer {
public:
    CCopyBuffer() = default;
    ~CCopyBuffer() { Release(); }
    CCopyBuffer(const CCopyBuffer&) = delete;
    CCopyBuffer& operator=(const CCopyBuffer&) = delete;

    // Memory for nLength bytes, valid until the next GetBuffer or Release;
    // what it holds is undefined. Raises CMemoryException when the memory
    // cannot be had, and then the buffer holds nothing. Growing gives the old
    // block back before taking the new one, so the pass never holds more
    // than the largest file needs (rounded up to the platform's granule).
    char* GetBuffer(uint32_t nLength);
    void Release();

private:
    char* m_pBlock = nullptr;
    size_t m_nCapacity = 0;
    void* m_pMapping = nullptr;  // what the platform handed out, for giving it back
    size_t m_nMapped = 0;
};
