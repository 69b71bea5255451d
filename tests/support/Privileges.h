// Root is not refused by file modes, so a test that needs a refusal runs its
// body in a child process that has dropped to the unprivileged user nobody.
#pragma once

#include <functional>

namespace fixture {

constexpr unsigned kNobody = 65534;

// Runs body in a forked child and returns its exit status (a body that
// throws gives 127), or -1 when the child did not exit normally. A child is
// where a test lowers a limit of its own process.
int RunInChild(const std::function<int()>& body);
// The same, as nobody.
int RunUnprivileged(const std::function<int()>& body);

// Writes value to a /proc/sys file and puts the old value back on destruction.
class SysctlOverride {
public:
    SysctlOverride(const char* path, long value);
    ~SysctlOverride();
    SysctlOverride(const SysctlOverride&) = delete;
    SysctlOverride& operator=(const SysctlOverride&) = delete;

private:
    const char* m_path;
    long m_old;
};

// Another program of nobody's that holds every inotify instance nobody may
// have, until Release or destruction. Held() is false when it took none.
class InotifyInstancesHeld {
public:
    InotifyInstancesHeld();
    ~InotifyInstancesHeld() { Release(); }
    InotifyInstancesHeld(const InotifyInstancesHeld&) = delete;
    InotifyInstancesHeld& operator=(const InotifyInstancesHeld&) = delete;

    bool Held() const { return m_bHeld; }
    void Release();

private:
    int m_pid = -1;
    int m_release = -1;  // the write end the holder waits on
    int m_releaseRead = -1;
    bool m_bHeld = false;
};

}  // namespace fixture
