// The real quillmere-collect as a process of its own, as a person or a
// script starts it: arguments, an environment, signals, and its standard
// output and error read through pipes. Every wait has a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UserNamespace.h"

namespace fixture {

struct CollectRun {
    int status = -1;  // exit status; -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

struct ProcessSetup {
    std::vector<std::pair<std::string, std::string>> environment;  // added to ours
    std::string workingDirectory;                                  // empty: ours
    bool unprivileged = false;                                     // run as nobody
    std::optional<InotifyLimits> userNamespace;                    // run in one of its own, with these limits
    std::string program;                                           // empty: the command as built
    // Standard output or error on this descriptor (a FIFO, /dev/full, a
    // terminal) instead of a pipe that the test reads; -2 starts the command
    // with it closed.
    int stdoutFd = -1;
    int stderrFd = -1;
    // Ignored when the command starts, as nohup or a shell leave them; all
    // other stop signals and SIGPIPE start with their default action.
    std::vector<int> ignoredSignals;
    // Its nice value: at the lowest priority (19) it gives way to the test
    // wherever both want one core.
    int niceness = 0;
};

// A copy of the command in directory, for a run as nobody, who may not be
// let into the build tree.
std::string CopyOfTheCommand(const std::string& directory);

class CollectProcess {
public:
    explicit CollectProcess(const std::vector<std::string>& args, const ProcessSetup& setup = {});
    // A process still running is killed.
    ~CollectProcess();
    CollectProcess(const CollectProcess&) = delete;
    CollectProcess& operator=(const CollectProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Reads output until a line of standard output contains text; true when
    // one did before the deadline.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Counts the lines of standard output that contain text.
    int CountLines(const std::string& text) const;
    // Reads output until the process is blocked in its wait between passes,
    // with no pass due soon: every pass it was asked for has ended.
    bool WaitUntilIdle(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads output until the process is blocked writing: in a write, or in
    // the wait for its output to take data beside the stop descriptor.
    bool WaitUntilBlockedWriting(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads output for up to timeout.
    void ReadOutput(std::chrono::milliseconds timeout) { Pump(timeout); }
    void Signal(int signalNumber);
    // Waits for the exit; returns the status, or -1 when the deadline passed.
    int WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(30));

    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    // Reads what is there, waiting at most timeout for something.
    void Pump(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    bool m_exited = false;
    int m_status = -1;
    std::string m_out;
    std::string m_err;
};

// Runs the command to its end.
CollectRun RunCollect(const std::vector<std::string>& args, const ProcessSetup& setup = {},
                      std::chrono::milliseconds deadline = std::chrono::seconds(60));

// Lines of text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);

}  // namespace fixture
