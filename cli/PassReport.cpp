#include "PassReport.h"

#include "DirectoryRules.h"
#include "LocalTime.h"
#include "PassTexts.h"
#include "PrintableText.h"

// Each line goes out whole and at once: scripts read it through a pipe.
bool PutLine(COutput& output, const std::string& line) { return output.Write(PrintableText(line) + "\n"); }

CPassReport::CPassReport(OutputLevel level, CStopSignals& stop, COutput& out, COutput& err)
    : m_level(level), m_stop(stop), m_out(out), m_err(err) {}

void CPassReport::BeginPass(const CTime& time) { m_timePass = time; }

void CPassReport::EndPass(const PassOutcome& outcome) {
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return;
    case PassOutcome::resultRefused:
        if (!m_bRefusalSaid) Error(ResultRefusalText(outcome.refusal).GetString());
        m_bRefusalSaid = true;
        return;
    case PassOutcome::failed:
        m_bRefusalSaid = false;
        Error(outcome.error.GetErrorMessage().GetString());
        return;
    case PassOutcome::completed:
    case PassOutcome::stopped:
        break;
    }
    m_bRefusalSaid = false;
    if (m_level == OutputLevel::quiet) return;
    const auto nFiles = outcome.nCopied;
    if (m_bPassesWithoutChanges && nFiles == 0 && outcome.ending == PassOutcome::completed) return;
    std::string line = FormatLocalTime(m_timePass) + " copied " + std::to_string(nFiles) +
                       (nFiles == 1 ? " file, " : " files, ") + std::to_string(outcome.nBytes) + " bytes";
    if (outcome.ending == PassOutcome::stopped) line += ", stopped";
    PutLine(m_out, line);
}

void CPassReport::OnFileCopied(const CString& source, const CString&, uint64_t nBytes) {
    if (m_level == OutputLevel::verbose)
        PutLine(m_out, "  copied " + std::string(source.GetString()) + " (" + std::to_string(nBytes) + " bytes)");
}

bool CPassReport::IsStopRequested() { return m_stop.IsRequested() || m_out.Error() != 0; }

void CPassReport::Note(const std::string& line) {
    if (m_level == OutputLevel::verbose) PutLine(m_out, line);
}

void CPassReport::Warn(const std::string& line) {
    if (m_level != OutputLevel::quiet) Error(line);
}

void CPassReport::Error(const std::string& line) { PutLine(m_err, "quillmere-collect: " + line); }
