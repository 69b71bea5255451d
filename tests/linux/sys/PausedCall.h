// A system call caught in the act: body runs in a forked child that this
// process traces, and each time the child is about to make one of the
// calls named, it waits while atCall runs here. A test then does what
// another process could do at exactly that moment (a sweep, a removal),
// however small the window is in time.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace fixture {

// The calls that rename a file, whichever the C library makes.
inline std::vector<long> RenameCalls() { return {SYS_rename, SYS_renameat, SYS_renameat2}; }

// body's exit status (127 when it throws), or -1 when the child did not
// exit normally. body must stay on one thread: a thread it started would not
// be traced.
inline int RunPausingAt(const std::vector<long>& calls, const std::function<int()>& body,
                        const std::function<void()>& atCall) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        int status = 127;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);  // as a process of its own ends, without the tests' exit handlers
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int inject = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, inject) != 0) return -1;
        inject = 0;
        if (waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return -1;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            inject = WSTOPSIG(status);  // a signal of the child's own, delivered as it came
            continue;
        }
        struct __ptrace_syscall_info info = {};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 && info.op == PTRACE_SYSCALL_INFO_ENTRY &&
            std::find(calls.begin(), calls.end(), static_cast<long>(info.entry.nr)) != calls.end())
            atCall();
    }
}

}  // namespace fixture
