// unshare(CLONE_NEWUSER) refuses a process of more than one thread. Under
// the thread sanitizer a child forked from a process of one thread gets the
// sanitizer's own background thread besides it; one forked while a second
// thread runs gets none, so that is how a child that enters a namespace and
// then runs a program is forked there. Such a child cannot start threads of
// its own (the sanitizer still counts the second one), so a body that runs
// in the namespace in-process is not run under that sanitizer at all.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Privileges.h"
#include "UserNamespace.h"

namespace fixture {

namespace {

using Clock = std::chrono::steady_clock;

int Failed(const char* step, int error) {
    std::fprintf(stderr, "user namespace: %s: %s\n", step, std::strerror(error));
    return error;
}

int WriteText(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const ssize_t n = write(fd, text.data(), text.size());
    const int error = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
    close(fd);
    return error;
}

// Every user and group its own self. Written from the namespace's parent,
// where the writer has CAP_SETUID and CAP_SETGID: a process may map only
// its own single id into a namespace it has just made, and must then deny
// itself setgroups.
int WriteIdentityMaps(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const char kIdentity[] = "0 0 4294967295\n";
    if (int error = WriteText(proc + "/uid_map", kIdentity)) return error;
    return WriteText(proc + "/gid_map", kIdentity);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace

int EnterUserNamespace(const InotifyLimits& limits) {
    // The map is written by a helper that stays in the namespace of the
    // caller, once the caller has left it.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) return Failed("pipe", errno);
    const pid_t self = getpid();
    const pid_t mapper = fork();
    if (mapper < 0) {
        const int error = errno;
        close(go[0]);
        close(go[1]);
        return Failed("fork", error);
    }
    if (mapper == 0) {
        close(go[1]);
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(0);  // no namespace to map
        _exit(WriteIdentityMaps(self));
    }
    close(go[0]);
    const int unshared = unshare(CLONE_NEWUSER) == 0 ? 0 : errno;
    if (unshared == 0) (void)!write(go[1], "m", 1);
    close(go[1]);
    const int status = WaitForExit(mapper);
    if (unshared != 0) return Failed("unshare(CLONE_NEWUSER)", unshared);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Failed("writing the uid and gid maps", status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : EIO);

    const std::pair<const char*, int> settings[] = {{"/proc/sys/user/max_inotify_instances", limits.instances},
                                                    {"/proc/sys/user/max_inotify_watches", limits.watches}};
    for (const auto& [path, value] : settings) {
        if (value == InotifyLimits::kInherited) continue;
        if (int error = WriteText(path, std::to_string(value) + "\n")) return Failed(path, error);
    }
    return 0;
}

pid_t ForkForUserNamespace() {
#if defined(__SANITIZE_THREAD__)
    // On the heap, and let go of in the child, where no such thread runs.
    struct Companion {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::thread thread;
    };
    auto* companion = new Companion;
    companion->thread = std::thread([companion] {
        std::unique_lock<std::mutex> lock(companion->mutex);
        companion->released.wait(lock, [companion] { return companion->release; });
    });
    const pid_t pid = fork();
    if (pid != 0) {
        {
            std::lock_guard<std::mutex> lock(companion->mutex);
            companion->release = true;
        }
        companion->released.notify_one();
        companion->thread.join();
        delete companion;
    }
    return pid;
#else
    return fork();
#endif
}

int RunInUserNamespace(const InotifyLimits& limits, const std::function<int()>& body) {
    return RunInChild([&] { return EnterUserNamespace(limits) == 0 ? body() : kNoUserNamespace; });
}

ProgramRun RunProgramInUserNamespace(const InotifyLimits& limits, const std::vector<std::string>& argv,
                                     const std::vector<std::pair<std::string, std::string>>& environment,
                                     std::chrono::milliseconds deadline) {
    if (argv.empty()) throw std::invalid_argument("no program to run");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ForkForUserNamespace();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (EnterUserNamespace(limits) != 0) _exit(kNoUserNamespace);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> copies(argv);
        std::vector<char*> args;
        for (std::string& a : copies) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::fprintf(stderr, "%s: %s\n", args[0], std::strerror(errno));
        _exit(126);
    }
    close(out[1]);

    // The output ends when the program and whatever it started are gone; the
    // exit is told by a descriptor of the process, so neither waits by guess.
    ProgramRun run;
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const Clock::time_point end = Clock::now() + deadline;
    bool exited = false, closed = false;
    while (!(exited && closed)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{closed ? -1 : out[0], POLLIN, 0}, {exited ? -1 : pidFd, POLLIN, 0}};
        // Without a process descriptor the exit is looked for now and then.
        const int timeout = pidFd < 0 && !exited ? std::min<long long>(left, 10) : left;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR)) closed = true;
        }
        if (!exited && (fds[1].revents != 0 || pidFd < 0)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        WaitForExit(pid);
    }
    if (pidFd >= 0) close(pidFd);
    close(out[0]);
    return run;
}

long ReadProcSys(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) throw std::runtime_error("cannot read " + path);
    long value = 0;
    const int n = std::fscanf(f, "%ld", &value);
    std::fclose(f);
    if (n != 1) throw std::runtime_error("cannot parse " + path);
    return value;
}

}  // namespace fixture
