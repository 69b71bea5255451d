#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "Privileges.h"

namespace fixture {

int RunInChild(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int status = 126;
        try {
            status = body();
        } catch (...) {
            status = 127;
        }
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int RunUnprivileged(const std::function<int()>& body) {
    return RunInChild([&] {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            return 125;
        return body();
    });
}

namespace {
long ReadLong(const char* path) {
    FILE* f = fopen(path, "r");
    if (f == nullptr) throw std::runtime_error(std::string("cannot read ") + path);
    long value = 0;
    int n = fscanf(f, "%ld", &value);
    fclose(f);
    if (n != 1) throw std::runtime_error(std::string("cannot parse ") + path);
    return value;
}
void WriteLong(const char* path, long value) {
    FILE* f = fopen(path, "w");
    if (f == nullptr) throw std::runtime_error(std::string("cannot write ") + path);
    fprintf(f, "%ld\n", value);
    fclose(f);
}
}  // namespace

SysctlOverride::SysctlOverride(const char* path, long value) : m_path(path), m_old(ReadLong(path)) {
    WriteLong(path, value);
}

SysctlOverride::~SysctlOverride() {
    try {
        WriteLong(m_path, m_old);
    } catch (...) {
    }
}

InotifyInstancesHeld::InotifyInstancesHeld() {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    fflush(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(1);
        int held = 0;
        while (inotify_init1(IN_CLOEXEC) >= 0) ++held;
        char c = held > 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    close(ready[1]);
    // The read end stays open here too: a release written after the holder
    // has gone (from a child of the test, say) then raises no SIGPIPE.
    m_releaseRead = release[0];
    m_release = release[1];
    char c = 0;
    m_bHeld = m_pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
}

void InotifyInstancesHeld::Release() {
    if (m_release >= 0) {
        (void)!write(m_release, "g", 1);
        close(m_release);
        close(m_releaseRead);
        m_release = m_releaseRead = -1;
    }
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace fixture
