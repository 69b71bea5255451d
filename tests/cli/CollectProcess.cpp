#include "CollectProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Privileges.h"
#include "TempTree.h"

namespace fixture {

namespace {

using Clock = std::chrono::steady_clock;

void ReadAvailable(int& fd, std::string& into) {
    if (fd < 0) return;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            close(fd);
            fd = -1;
        }
        return;  // EAGAIN: nothing more for now
    }
}

// The system call a process is blocked in, from /proc: its number and its
// first three arguments (for poll: the descriptors, their count, the
// timeout).
struct SystemCall {
    long number = -1;
    unsigned long args[3] = {0, 0, 0};
};

bool CurrentSystemCall(pid_t pid, SystemCall& call) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running") return false;
    call.number = std::strtol(first.c_str(), nullptr, 10);
    for (unsigned long& arg : call.args) {
        std::string text;
        in >> text;
        arg = std::strtoul(text.c_str(), nullptr, 16);
    }
    return true;
}

// Where the child's descriptor fd comes from: a pipe end, a given
// descriptor, or none (closed).
void SetUpDescriptor(int fd, int given, int pipeEnd) {
    if (given == -2) {
        close(fd);
    } else {
        dup2(given >= 0 ? given : pipeEnd, fd);
    }
}

}  // namespace

CollectProcess::CollectProcess(const std::vector<std::string>& args, const ProcessSetup& setup) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    m_pid = setup.userNamespace ? ForkForUserNamespace() : fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        SetUpDescriptor(1, setup.stdoutFd, out[1]);
        SetUpDescriptor(2, setup.stderrFd, err[1]);
        // Whatever the test runner was started with (a script's background
        // job ignores SIGINT), the command starts as the case says.
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(signalNumber, SIG_DFL);
        for (int signalNumber : setup.ignoredSignals) signal(signalNumber, SIG_IGN);
        for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
        if (setup.niceness != 0 && setpriority(PRIO_PROCESS, 0, setup.niceness) != 0) _exit(124);
        if (!setup.workingDirectory.empty() && chdir(setup.workingDirectory.c_str()) != 0) _exit(124);
        if (setup.userNamespace && EnterUserNamespace(*setup.userNamespace) != 0) _exit(kNoUserNamespace);
        if (setup.unprivileged && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                                   setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(125);
        std::vector<char*> argv;
        std::string program = setup.program.empty() ? QM_COLLECT_EXE : setup.program;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(126);
    }
    close(out[1]);
    close(err[1]);
    m_outFd = out[0];
    m_errFd = err[0];
    // A stream the command does not write to this pipe is never read.
    if (setup.stdoutFd != -1) close(std::exchange(m_outFd, -1));
    if (setup.stderrFd != -1) close(std::exchange(m_errFd, -1));
    if (m_outFd >= 0) fcntl(m_outFd, F_SETFL, O_NONBLOCK);
    if (m_errFd >= 0) fcntl(m_errFd, F_SETFL, O_NONBLOCK);
}

CollectProcess::~CollectProcess() {
    if (!m_exited) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_outFd >= 0) close(m_outFd);
    if (m_errFd >= 0) close(m_errFd);
}

void CollectProcess::Pump(std::chrono::milliseconds timeout) {
    struct pollfd fds[2];
    nfds_t n = 0;
    if (m_outFd >= 0) fds[n++] = {m_outFd, POLLIN, 0};
    if (m_errFd >= 0) fds[n++] = {m_errFd, POLLIN, 0};
    // With both pipes closed there is nothing to wake on but the exit, which
    // is looked for every few milliseconds.
    if (n == 0 || poll(fds, n, static_cast<int>(timeout.count())) >= 0) {
        ReadAvailable(m_outFd, m_out);
        ReadAvailable(m_errFd, m_err);
    }
    if (n == 0) poll(nullptr, 0, static_cast<int>(timeout.count()));
    if (!m_exited) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
}

bool CollectProcess::WaitForLine(const std::string& text, std::chrono::milliseconds deadline) {
    Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        if (CountLines(text) > 0) return true;
        if (Clock::now() >= end || (m_exited && m_outFd < 0)) return false;
        Pump(std::chrono::milliseconds(20));
    }
}

int CollectProcess::CountLines(const std::string& text) const {
    int count = 0;
    for (const std::string& line : Lines(m_out))
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

bool CollectProcess::WaitUntilIdle(std::chrono::milliseconds deadline) {
    // The wait between passes is one poll of three descriptors (the stop
    // signals, the tree's events and the mount table), with no timeout or
    // one of an interval; while a pass runs the wait polls a fourth, the
    // pass's end, and while changes settle for a pass its timeout is short.
    Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end && !m_exited) {
        SystemCall call;
        if (CurrentSystemCall(m_pid, call) && call.number == SYS_poll && call.args[1] == 3 &&
            (static_cast<int>(call.args[2]) < 0 || static_cast<int>(call.args[2]) > 100))
            return true;
        Pump(std::chrono::milliseconds(5));
    }
    return false;
}

bool CollectProcess::WaitUntilBlockedWriting(std::chrono::milliseconds deadline) {
    // The output's wait polls two descriptors without a timeout.
    Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end && !m_exited) {
        SystemCall call;
        if (CurrentSystemCall(m_pid, call) &&
            (call.number == SYS_write || (call.number == SYS_poll && call.args[1] == 2)))
            return true;
        Pump(std::chrono::milliseconds(5));
    }
    return false;
}

void CollectProcess::Signal(int signalNumber) {
    if (!m_exited) kill(m_pid, signalNumber);
}

int CollectProcess::WaitForExit(std::chrono::milliseconds deadline) {
    Clock::time_point end = Clock::now() + deadline;
    while (!(m_exited && m_outFd < 0 && m_errFd < 0) && Clock::now() < end) Pump(std::chrono::milliseconds(10));
    return m_exited ? m_status : -1;
}

CollectRun RunCollect(const std::vector<std::string>& args, const ProcessSetup& setup,
                      std::chrono::milliseconds deadline) {
    CollectProcess process(args, setup);
    CollectRun run;
    run.status = process.WaitForExit(deadline);
    run.out = process.Out();
    run.err = process.Err();
    return run;
}

std::string CopyOfTheCommand(const std::string& directory) {
    std::string copy = directory + "/quillmere-collect";
    WriteFile(copy, ReadFile(QM_COLLECT_EXE));
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("chmod " + copy);
    return copy;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace fixture
