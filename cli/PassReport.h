// What a collection pass tells the shell: by default one line per pass on
// standard output (its time, the files copied and their bytes), with
// --verbose a line for each copied file as well, with --quiet nothing; its
// error on standard error. It also carries the stop request into the pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "CException.h"
#include "CTime.h"
#include "CommandLine.h"
#include "CopyProgress.h"
#include "StopSignal.h"

class CPassReport : public CCopyProgress {
public:
    CPassReport(OutputLevel level, CStopSignal& stop, FILE* out = stdout, FILE* err = stderr);

    // A pass begins at time; the line that ends it carries that time.
    void BeginPass(const CTime& time);
    // The pass returned: prints its line, when it ran (a missing result
    // directory lets no pass run, and that is waited for silently).
    void EndPass();
    // The pass raised error: prints the engine's text for it.
    void FailPass(const CException& error);

    void OnListed(int nCount) override;
    void OnFileStarted(const CString& source) override;
    void OnFileCopied(const CString& name, uint32_t nBytes) override;
    bool IsStopRequested() override;

    // A line of our own (the start of a watch), shown with --verbose only.
    void Note(const std::string& line);

private:
    OutputLevel m_level;
    CStopSignal& m_stop;
    FILE* m_out;
    FILE* m_err;
    CTime m_timePass;
    bool m_bRan = false;
    bool m_bStopped = false;
    std::string m_strSource;
    uint64_t m_nFiles = 0;
    uint64_t m_nBytes = 0;
};
