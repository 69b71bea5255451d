// What the command tells the shell. On standard output, unless --quiet: the
// line that the watch is armed (or that --once begins), a line for each
// pass that copied anything (its time, the files copied and their bytes,
// the files a newer one of the same name kept out), with --verbose a line
// for each copied file and each file kept out as well, and the run's totals
// when a stop ends it. On standard error: errors always (each file or
// directory that could not be read among them, once while it stays so),
// notices unless
// --quiet, and on a terminal the progress line of a long pass. Every line
// goes through PrintableText whole, and the progress line is wiped before
// any of them. With --json, standard output carries the JSON lines of
// JsonLines.h instead, and every error goes there as an event as well as to
// standard error. It also carries the stop request into the pass: a stop
// signal, or an output that can no longer be written.
#pragma once

#include <cstdint>
#include <string>

#include "CommandLine.h"
#include "JsonLines.h"
#include "Output.h"
#include "Pass.h"
#include "ProgressLine.h"
#include "SingleThreadWatch.h"
#include "StopSignals.h"

class PassReport : public PassProgress {
public:
    // progressTerminal: the terminal standard error writes to, for the
    // progress line; -1 for none.
    PassReport(OutputLevel level, StopSignals& stop, Output& out, Output& err, int progressTerminal);

    // The directories as the refusals name them.
    void SetDirectories(const std::string& target, const std::string& result);
    // --once: its one pass says what it did also when it copied nothing.
    void SayEveryPass(bool on) { m_everyPass = on; }
    // --json: standard output carries JSON lines (JsonLines.h) in place of
    // the lines for people; standard error stays as it is.
    void SayJson(bool on) { m_sayJson = on; }

    // A pass begins at time (nanoseconds since 1970); the line that ends it
    // carries that time.
    void BeginPass(int64_t time);
    // The pass has ended: its line, or its error. A missing result directory
    // is waited for without a word; a refused one is said once, until a
    // pass can use it again.
    void EndPass(const PassOutcome& outcome);

    void OnListed(int count, uint64_t bytes) override;
    void OnBytesCopied(uint64_t bytes) override;
    void OnFileCopied(const std::string& source, const std::string& name, uint64_t bytes) override;
    void OnNotKept(const std::string& kept, const std::string& notKept) override;
    // True after a stop signal, and after standard output failed: a command
    // that cannot say what it does stops doing it.
    bool IsStopRequested() override;

    // How many files are still being written, for the progress line.
    void FilesBeingWritten(int count) { m_progress.BeingWritten(count); }
    // A line on standard output, unless --quiet or --json.
    void Say(const std::string& line);
    // The watch is armed, or --once begins: line, or the JSON event with the
    // reference time since.
    void SayWatching(const std::string& line, int64_t since);
    // The run's totals, when a stop ends it.
    void SayTotals(const RunTotals& totals);
    // A notice on standard error, unless --quiet.
    void Warn(const std::string& line);
    // An error on standard error, always (with --json, an error event too).
    void Error(const std::string& line);

private:
    void Put(Output& output, const std::string& line);
    // An error with what a script needs to know of it (JsonLines.h).
    void ErrorAbout(const char* kind, const std::string& path, int error, const std::string& line);
    bool IsJsonTold() const { return m_sayJson && m_level != OutputLevel::quiet; }

    OutputLevel m_level;
    StopSignals& m_stop;
    Output& m_out;
    Output& m_err;
    ProgressLine m_progress;
    std::string m_target;
    std::string m_result;
    int64_t m_passTime = 0;
    std::string m_refusalSaid;  // the refusal said last, until a pass is not refused
    bool m_everyPass = false;
    bool m_sayJson = false;
    JsonLines m_json;
    bool m_toldInPass = false;  // a JSON event of the pass went out, so its pass event follows
};

// Writes line through PrintableText, then a line break, in one write.
bool PutLine(Output& output, const std::string& line);
