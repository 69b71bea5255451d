/*
 * Returns a pointer into pszPath just past the root's prefix; the bare prefix yields null.
 */
#include "CTreeRoot.h"

#include <cstring>

const char* CTreeRoot::Below(const char* pszPath) const {
    if (!m_bOpen || pszPath == nullptr) return nullptr;
    const size_t n = static_cast<size_t>(m_strPrefix.GetLength());
    if (std::strncmp(pszPath, m_strPrefix, n) != 0 || pszPath[n] == '\0') return nullptr;
    return pszPath + n;
}
