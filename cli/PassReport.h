// What the command tells the shell: by default one line per pass on
// standard output (its time, the files copied and their bytes), with
// --verbose a line for each copied file as well, with --quiet nothing; its
// errors and notices on standard error. Every line goes through
// PrintableText whole. It also carries the stop request into the pass: a
// stop signal, or an output that can no longer be written.
#pragma once

#include <cstdint>
#include <string>

#include "CommandLine.h"
#include "Output.h"
#include "Pass.h"
#include "StopSignals.h"

class CPassReport : public PassProgress {
public:
    CPassReport(OutputLevel level, StopSignals& stop, COutput& out, COutput& err);

    // A pass begins at time (nanoseconds since 1970); the line that ends it
    // carries that time.
    void BeginPass(int64_t time);
    // The pass has ended: its line, or its error. A missing result directory
    // is waited for without a word; a refused one is said once, until a
    // pass can use it again.
    void EndPass(const PassOutcome& outcome);
    // While passes come at an interval without a change (a poll, or an
    // inotify limit), a pass that completed without a copy prints no line:
    // it would be a line every interval that says nothing.
    void SetPassesWithoutChanges(bool on) { m_passesWithoutChanges = on; }

    void OnFileCopied(const std::string& source, const std::string& name, uint64_t bytes) override;
    // True after a stop signal, and after standard output failed: a command
    // that cannot say what it does stops doing it.
    bool IsStopRequested() override;

    // A line of our own (the start of a watch), shown with --verbose only.
    void Note(const std::string& line);
    // A notice on standard error, shown unless --quiet.
    void Warn(const std::string& line);
    // An error on standard error, always shown.
    void Error(const std::string& line);

private:
    OutputLevel m_level;
    StopSignals& m_stop;
    COutput& m_out;
    COutput& m_err;
    int64_t m_passTime = 0;
    std::string m_refusalSaid;  // the refusal said last, until a pass is not refused
    bool m_passesWithoutChanges = false;
};

// Writes line through PrintableText, then a line break, in one write.
bool PutLine(COutput& output, const std::string& line);
