/*
 * Slices, searches and edits the bytes held in m_str; slices clamp an out-of-range count or
 * offset, while Find answers -1 for a bad start.
 */
#include "CString.h"

#include <cstring>

CString CString::Left(int nCount) const {
    if (nCount < 0) nCount = 0;
    if (nCount > GetLength()) nCount = GetLength();
    return CString(m_str.data(), nCount);
}

CString CString::Mid(int nFirst) const {
    if (nFirst < 0) nFirst = 0;
    if (nFirst > GetLength()) nFirst = GetLength();
    return CString(m_str.data() + nFirst, GetLength() - nFirst);
}

int CString::Find(const char* psz, int nStart) const {
    if (nStart < 0 || nStart > GetLength()) return -1;
    size_t at = m_str.find(psz, static_cast<size_t>(nStart));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    size_t oldLength = std::strlen(pszOld);
    if (oldLength == 0) return 0;
    size_t newLength = std::strlen(pszNew);
    int nCount = 0;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives
    // "aabaa", returns 2 and cannot loop on its own output.
    for (size_t at = m_str.find(pszOld); at != std::string::npos; at = m_str.find(pszOld, at + newLength)) {
        m_str.replace(at, oldLength, pszNew);
        ++nCount;
    }
    return nCount;
}
