/*
 * Mounts file systems for the tests by running other programs as child processes. RunProgram waits
 * for its child, while a FuseMirror keeps bindfs running, since the mirror lasts only as long as
 * that process serves it. m_pid is positive only while that child is still to be reaped;
 * afterwards it goes back to -1, because the system may give the number to another process.
 */
#include <linux/magic.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "TempTree.h"
#include "TestMounts.h"

namespace fixture {

namespace {

// Runs in the forked child, and argv must hold at least the program. The exec calls return only on
// failure, so the loop is reached when PATH did not help, and 127 is the shell's status for a
// command not found.
[[noreturn]] void Exec(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    for (const char* directory : {"/usr/sbin/", "/sbin/"}) execv((directory + argv[0]).c_str(), args.data());
    _exit(127);
}

// Tells a finished mirror from the plain directory beneath it.
bool IsFuse(const std::string& path) {
    struct statfs fs;
    return statfs(path.c_str(), &fs) == 0 && static_cast<uint32_t>(fs.f_type) == FUSE_SUPER_MAGIC;
}

// True when the child ended within the deadline; it is reaped then.
bool Reaped(pid_t pid, std::chrono::milliseconds deadline) {
    return WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, nullptr, deadline);
}

}  // namespace

bool RunProgram(const std::vector<std::string>& argv) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) Exec(argv);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Ext4Disk::Ext4Disk(std::string where) : m_path(std::move(where)) {
    MakeDir(m_path);
    const std::string image = m_path + ".img";
    WriteFile(image, "");
    // The empty image grows to 8 << 20 = 8388608 bytes, and -F makes mkfs.ext4 accept a plain
    // file.
    if (truncate(image.c_str(), 8 << 20) != 0 || !RunProgram({"mkfs.ext4", "-q", "-F", image}) ||
        !RunProgram({"mount", "-o", "loop", image, m_path}))
        throw std::runtime_error("cannot mount an ext4 image on " + m_path);
}

Ext4Disk::~Ext4Disk() { umount2(m_path.c_str(), MNT_DETACH); }

FuseMirror::FuseMirror(const std::string& source, std::string where) : m_path(std::move(where)) {
    MakeDir(m_path);
    fflush(nullptr);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    // -f keeps bindfs in the foreground, so m_pid stays the process that serves the mirror.
    if (m_pid == 0) Exec({"bindfs", "-f", source, m_path});
    bool ended = false;
    // Waits for the mount to appear or for bindfs to end early, as it does with 127 when it is not
    // installed.
    WaitUntil(
        [&] {
            ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return ended || IsFuse(m_path);
        },
        nullptr);
    if (ended) m_pid = -1;  // reaped already: never to be waited for or signalled again
    if (ended || !IsFuse(m_path)) {
        // No destructor runs after a constructor throws, so a child still running is ended here.
        Unmount();
        throw std::runtime_error("cannot mirror " + source + " on " + m_path + " with bindfs");
    }
}

FuseMirror::~FuseMirror() { Unmount(); }

bool FuseMirror::Unmount() {
    if (m_pid < 0) return false;
    // A plain unmount is refused while a file is in use; the detaching one then frees the name,
    // but the result stays false.
    const bool mounted = IsFuse(m_path) && umount2(m_path.c_str(), 0) == 0;
    if (!mounted) umount2(m_path.c_str(), MNT_DETACH);
    // bindfs should end once its mount is gone; past 10 seconds it is told to, and the blocking
    // wait reaps it.
    if (!Reaped(m_pid, std::chrono::seconds(10))) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    return mounted;
}

}  // namespace fixture
