// What a collection pass tells the shell: by default one line per pass on
// standard output (its time, the files copied and their bytes), with
// --verbose a line for each copied file as well, with --quiet nothing; its
// error on standard error. It also carries the stop request into the pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "CTime.h"
#include "CommandLine.h"
#include "Pass.h"
#include "StopSignal.h"

class CPassReport : public CPassProgress {
public:
    CPassReport(OutputLevel level, CStopSignal& stop, FILE* out = stdout, FILE* err = stderr);

    // A pass begins at time; the line that ends it carries that time.
    void BeginPass(const CTime& time);
    // The pass has ended: its line, or its error. A missing result directory
    // is waited for without a word; a refused one is said once, until a
    // pass can use it again.
    void EndPass(const PassOutcome& outcome);

    void OnFileCopied(const CString& source, const CString& name, uint64_t nBytes) override;
    bool IsStopRequested() override;

    // A line of our own (the start of a watch), shown with --verbose only.
    void Note(const std::string& line);
    // A notice on standard error, shown unless --quiet.
    void Warn(const std::string& line);

private:
    OutputLevel m_level;
    CStopSignal& m_stop;
    FILE* m_out;
    FILE* m_err;
    CTime m_timePass;
    bool m_bRefusalSaid = false;
};
