#include <grp.h>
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

}  // namespace fixture
