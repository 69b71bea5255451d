// The copy buffer over VirtualAlloc. Committed pages are only backed on first
// touch, so a block sized for the largest file costs what the files read
// into it touch, and reusing it spares every later file its page faults.
#include <windows.h>

#include <cstdint>

#include "CCopyBuffer.h"
#include "CException.h"

namespace {

constexpr size_t kGranule = 64 * 1024;  // the allocation granularity of Windows

}  // namespace

char* CCopyBuffer::GetBuffer(uint32_t nLength) {
    if (nLength <= m_nCapacity && m_pBlock != nullptr) return m_pBlock;
    Release();
    // A length near the top of a 32-bit address space cannot be rounded up.
    if (nLength > SIZE_MAX - 2 * kGranule) AfxThrowMemoryException();
    const size_t capacity = (static_cast<size_t>(nLength == 0 ? 1 : nLength) + kGranule - 1) / kGranule * kGranule;
    void* block = VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) AfxThrowMemoryException();
    m_pMapping = block;
    m_nMapped = capacity;
    m_pBlock = static_cast<char*>(block);
    m_nCapacity = capacity;
    return m_pBlock;
}

void CCopyBuffer::Release() {
    if (m_pMapping != nullptr) VirtualFree(m_pMapping, 0, MEM_RELEASE);
    m_pMapping = nullptr;
    m_nMapped = 0;
    m_pBlock = nullptr;
    m_nCapacity = 0;
}
