#include "PassReport.h"

#include "DirectoryRules.h"
#include "LocalTime.h"
#include "PassTexts.h"
#include "PrintableText.h"

namespace {

// Each line goes out whole and at once: scripts read it through a pipe.
void PutLine(FILE* stream, const std::string& line) {
    std::fputs((line + "\n").c_str(), stream);
    std::fflush(stream);
}

}  // namespace

CPassReport::CPassReport(OutputLevel level, CStopSignal& stop, FILE* out, FILE* err)
    : m_level(level), m_stop(stop), m_out(out), m_err(err) {}

void CPassReport::BeginPass(const CTime& time) { m_timePass = time; }

void CPassReport::EndPass(const PassOutcome& outcome) {
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return;
    case PassOutcome::resultRefused:
        if (!m_bRefusalSaid)
            PutLine(m_err, "quillmere-collect: " + PrintableText(ResultRefusalText(outcome.refusal).GetString()));
        m_bRefusalSaid = true;
        return;
    case PassOutcome::failed:
        m_bRefusalSaid = false;
        PutLine(m_err, "quillmere-collect: " + PrintableText(outcome.error.GetErrorMessage().GetString()));
        return;
    case PassOutcome::completed:
    case PassOutcome::stopped:
        break;
    }
    m_bRefusalSaid = false;
    if (m_level == OutputLevel::quiet) return;
    const auto nFiles = outcome.nCopied;
    std::string line = FormatLocalTime(m_timePass) + " copied " + std::to_string(nFiles) +
                       (nFiles == 1 ? " file, " : " files, ") + std::to_string(outcome.nBytes) + " bytes";
    if (outcome.ending == PassOutcome::stopped) line += ", stopped";
    PutLine(m_out, line);
}

void CPassReport::OnFileCopied(const CString& source, const CString&, uint64_t nBytes) {
    if (m_level == OutputLevel::verbose)
        PutLine(m_out, "  copied " + PrintableText(source.GetString()) + " (" + std::to_string(nBytes) + " bytes)");
}

bool CPassReport::IsStopRequested() { return m_stop.IsRequested(); }

void CPassReport::Note(const std::string& line) {
    if (m_level == OutputLevel::verbose) PutLine(m_out, line);
}

void CPassReport::Warn(const std::string& line) {
    if (m_level != OutputLevel::quiet) PutLine(m_err, line);
}
