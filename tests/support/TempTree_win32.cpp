/*
 * Makes, reads, changes and removes real files for the tests through the ANSI forms of the Win32
 * calls. A TempTree claims a new directory here, and its destructor hands that directory to
 * RemoveTree. Helpers that throw do so through Fail, which adds the number from GetLastError.
 * Times cross between seconds since 1970 and FILETIME on the way in and out.
 */
#include <stdexcept>

#include "AfxTypes.h"
#include "TempTree.h"

namespace fixture {

const char kSeparator[] = "\\";

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": error " + std::to_string(GetLastError()));
}

// A FILETIME counts steps of 100 ns from 1601: 11644473600 seconds lie between then and 1970, and
// a second has 10000000 steps. Second 0 thus becomes 116444736000000000, which is split into two
// 32-bit halves. GetWriteTime reverses this, so both must use the same numbers.
FILETIME ToFileTime(int64_t seconds) {
    ULARGE_INTEGER t;
    t.QuadPart = static_cast<ULONGLONG>((seconds + 11644473600LL) * 10000000LL);
    FILETIME ft;
    ft.dwLowDateTime = t.LowPart;
    ft.dwHighDateTime = t.HighPart;
    return ft;
}

}  // namespace

TempTree::TempTree() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string prefix = std::string(base) + "quillmere-test-" + std::to_string(GetCurrentProcessId()) + "-";
    // CreateDirectoryA tests and claims a name in one step, so two runs cannot end up with the
    // same directory. The tick count is just a starting point: a name that is taken moves on to
    // the next number, and another error ends the loop by throwing.
    for (unsigned i = GetTickCount();; ++i) {
        std::string candidate = prefix + std::to_string(i);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            char full[MAX_PATH];
            // The root is kept absolute because the "\\?\" fallback in RemoveTree takes no
            // relative path.
            GetFullPathNameA(candidate.c_str(), MAX_PATH, full, nullptr);
            m_root = full;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectory", candidate);
    }
}

void MakeDir(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Fail("CreateDirectory", path);
}

void WriteFile(const std::string& path, const std::string& content) {
    // CREATE_ALWAYS drops the old content, and share mode 0 refuses other opens until the handle
    // is closed.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail("CreateFile", path);
    DWORD written = 0;
    // The leading :: picks the Win32 function over this helper of the same name. Empty content
    // needs no write, as opening has already emptied the file.
    BOOL ok = content.empty() || ::WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
    if (!ok) Fail("WriteFile", path);
}

std::string ReadFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail("CreateFile", path);
    std::string content;
    char buffer[65536];
    // At the end of the file the Win32 call succeeds with n set to 0, so the loop tests both the
    // result and n.
    DWORD n = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) content.append(buffer, n);
    CloseHandle(h);
    return content;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFile(const std::string& path) {
    // DeleteFileA refuses a read-only file, so the attribute is cleared first. A failure here is
    // ignored, because a missing file is accepted below.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) Fail("DeleteFile", path);
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            // A read-only entry could not be removed, so this comes before both branches. They
            // choose by the attributes that the search returned, which this call leaves alone.
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(h, &data));
        // An open search handle keeps the directory in use, so it is closed before the directory
        // itself is removed.
        FindClose(h);
    }
    // A name that the path rules would change (a trailing space) is reached
    // only through "\\?\", which takes an absolute path as written.
    if (!RemoveDirectoryA(path.c_str())) RemoveDirectoryA(("\\\\?\\" + path).c_str());
}

void SetWriteTime(const std::string& path, int64_t secondsSince1970) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; a path whose attributes
    // cannot be read goes on without it.
    DWORD flags = (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                      ? FILE_FLAG_BACKUP_SEMANTICS
                      : 0;
    // Asking for FILE_WRITE_ATTRIBUTES alone lets a read-only file be dated too.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail("CreateFile", path);
    FILETIME ft = ToFileTime(secondsSince1970);
    // The null leaves the creation time as it was; access and write time both get ft.
    BOOL ok = SetFileTime(h, nullptr, &ft, &ft);
    CloseHandle(h);
    if (!ok) Fail("SetFileTime", path);
}

int64_t GetWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) Fail("GetFileAttributesEx", path);
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // The division drops the part below a second: 116444736019000000 gives 11644473601 and then 1.
    // The cast comes before the subtraction so that a time before 1970 turns out negative.
    return static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
}

void SetReadOnly(const std::string& path, bool readOnly) {
    // This replaces the whole attribute set, so others such as hidden are cleared as well.
    if (!SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
        Fail("SetFileAttributes", path);
}

bool IsReadOnly(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it is ruled out
    // first; a missing path gives false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

std::vector<std::string> ListNames(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((directory + "\\*").c_str(), &data);
    // A directory that cannot be searched gives an empty list. Otherwise data already holds the
    // first name, hence the loop that tests at its end.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

}  // namespace fixture
