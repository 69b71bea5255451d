// Standard output and standard error as the command writes them: without
// stdio's buffer, each text whole, and never in a wait that a stop signal
// cannot end, whatever the other end of the descriptor does (a pipe nobody
// reads, a terminal held with Ctrl-S, a full socket to the journal).
#pragma once

#include <string>

class StopSignals;

class Output {
public:
    explicit Output(int fd) : m_fd(fd) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // From now on a stop request ends a wait for a descriptor that takes
    // nothing; null: writes wait as long as it takes.
    void StopWith(StopSignals* stop) { m_stop = stop; }

    // Writes text whole and true; false when it could not: a stop request
    // came while the descriptor took nothing (the text may then be cut
    // short, and nothing else is said), or a write failed (Error() holds the
    // system's error number, and every later write fails at once).
    bool Write(const std::string& text);
    // The error number of the first write or close that failed; 0 for none.
    int Error() const { return m_error; }
    // Closes the descriptor if anything was written to it, so that an error
    // the system reports only then (a full disk over NFS) is not lost; false
    // with Error() set when it failed.
    bool Close();

private:
    // One write of at most PIPE_BUF bytes; -1 with errno when it failed.
    long WriteSome(const char* data, size_t size);

    int m_fd;
    StopSignals* m_stop = nullptr;
    int m_error = 0;
    bool m_written = false;
    int m_socket = -1;  // -1 not looked at yet, else 0 or 1
};

// The descriptors 0, 1 and 2 that the command was started without are
// opened on /dev/null, so that no file the command opens later can take
// their numbers and receive its output. False when that failed.
bool OpenMissingStandardDescriptors();
