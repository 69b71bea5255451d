// The copy buffer over anonymous memory maps, backed by transparent huge
// pages where the system grants them. Reading a large file into 4 KiB pages
// costs a fault per page on first touch and a TLB miss per page on every
// read and write after it; with 2 MiB pages a 64 MiB file costs 32 faults
// and copies at nearly the speed of an in-kernel copy. Where huge pages are
// off, the same code runs on ordinary pages and still gains from the reuse.
#include <sys/mman.h>

#include <cstdint>

#include "CCopyBuffer.h"
#include "CException.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t n, size_t granule) { return (n + granule - 1) / granule * granule; }

}  // namespace

char* CCopyBuffer::GetBuffer(uint32_t nLength) {
    if (nLength <= m_nCapacity && m_pBlock != nullptr) return m_pBlock;
    Release();
    // A length near the top of a 32-bit address space cannot be rounded up.
    if (nLength > SIZE_MAX - 2 * kHugePage) AfxThrowMemoryException();
    const size_t capacity = RoundUp(nLength == 0 ? 1 : nLength, kHugePage);
    // A huge page must start on a 2 MiB boundary: map one granule more than
    // needed and cut the block out of it on that boundary. The slack is never
    // touched, so it costs address space only.
    const size_t mapped = capacity + kHugePage;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) AfxThrowMemoryException();
    const uintptr_t start = RoundUp(reinterpret_cast<uintptr_t>(mapping), kHugePage);
    madvise(reinterpret_cast<void*>(start), capacity, MADV_HUGEPAGE);  // only a hint; refusal is harmless
    m_pMapping = mapping;
    m_nMapped = mapped;
    m_pBlock = reinterpret_cast<char*>(start);
    m_nCapacity = capacity;
    return m_pBlock;
}

void CCopyBuffer::Release() {
    if (m_pMapping != nullptr) munmap(m_pMapping, m_nMapped);
    m_pMapping = nullptr;
    m_nMapped = 0;
    m_pBlock = nullptr;
    m_nCapacity = 0;
}
