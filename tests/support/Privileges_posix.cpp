/*
 * Runs a test body in a forked child, where a change of user or limits cannot reach the parent,
 * and hands its result back as an exit status. The two unprivileged runners give RunInChild a
 * lambda that drops rights before it calls the body; 125 means that the drop failed.
 */
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "Privileges.h"

namespace fixture {

int RunInChild(const std::function<int()>& body) {
    // Text still buffered by stdio would be copied into the child and could be written twice.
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
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // test program.
        _exit(status);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int RunUnprivileged(const std::function<int()>& body) {
    return RunInChild([&] {
        // Groups go before the user: once the user is nobody, the process may no longer change
        // them.
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            return 125;
        return body();
    });
}

int RunUnprivilegedMounting(const std::function<int()>& body) {
    return RunInChild([&] {
        // Kept across the change of user, then narrowed to the one needed.
        if (prctl(PR_SET_KEEPCAPS, 1) != 0 || setgroups(0, nullptr) != 0 ||
            setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
            return 125;
        // The change of user clears the effective set even with PR_SET_KEEPCAPS, so capset has to
        // raise CAP_SYS_ADMIN again while it drops the rest.
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        data[0].effective = data[0].permitted = 1u << CAP_SYS_ADMIN;
        if (syscall(SYS_capset, &header, data) != 0) return 125;
        return body();
    });
}

}  // namespace fixture
