// A string of bytes in the system's ANSI code page. Lengths count bytes and
// comparisons are byte for byte, so a double-byte character counts as two.
#pragma once

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* psz) : m_str(psz ? psz : "") {}
    CString(const char* pch, int nLength) : m_str(pch, nLength > 0 ? nLength : 0) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // The first nCount bytes; the count is clamped to the string's length.
    CString Left(int nCount) const;
    // The bytes from nFirst to the end; nFirst is clamped likewise.
    CString Mid(int nFirst) const;
    char GetAt(int nIndex) const { return m_str[static_cast<size_t>(nIndex)]; }
    // Offset of the first occurrence of psz at or after nStart, or -1.
    int Find(const char* psz, int nStart = 0) const;
    // Replaces every occurrence of pszOld; returns how many were replaced.
    int Replace(const char* pszOld, const char* pszNew);

    // Loads string resource nID; an absent string leaves this empty and
    // returns FALSE.
    int LoadString(unsigned int nID);

    const char* GetString() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }

    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const char* psz) { m_str += psz; return *this; }
    CString& operator+=(char ch) { m_str += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_str + b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a + b.m_str); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.m_str == b; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_str != b.m_str; }
    friend bool operator!=(const CString& a, const char* b) { return a.m_str != b; }

private:
    explicit CString(std::string&& s) : m_str(std::move(s)) {}
    std::string m_str;
};
