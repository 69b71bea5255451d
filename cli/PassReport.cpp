#include "PassReport.h"

#include "LocalTime.h"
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

void CPassReport::BeginPass(const CTime& time) {
    m_timePass = time;
    m_bRan = m_bStopped = false;
    m_nFiles = m_nBytes = 0;
    m_strSource.clear();
}

void CPassReport::EndPass() {
    if (!m_bRan || m_level == OutputLevel::quiet) return;
    std::string line = FormatLocalTime(m_timePass) + " copied " + std::to_string(m_nFiles) +
                       (m_nFiles == 1 ? " file, " : " files, ") + std::to_string(m_nBytes) + " bytes";
    if (m_bStopped) line += ", stopped";
    PutLine(m_out, line);
}

void CPassReport::FailPass(const CException& error) {
    PutLine(m_err, "quillmere-collect: " + PrintableText(error.GetErrorMessage().GetString()));
}

void CPassReport::OnListed(int) { m_bRan = true; }

void CPassReport::OnFileStarted(const CString& source) { m_strSource = source.GetString(); }

void CPassReport::OnFileCopied(const CString&, uint32_t nBytes) {
    ++m_nFiles;
    m_nBytes += nBytes;
    if (m_level == OutputLevel::verbose)
        PutLine(m_out, "  copied " + PrintableText(m_strSource) + " (" + std::to_string(nBytes) + " bytes)");
}

bool CPassReport::IsStopRequested() {
    if (m_stop.IsRequested()) m_bStopped = true;
    return m_bStopped;
}

void CPassReport::Note(const std::string& line) {
    if (m_level == OutputLevel::verbose) PutLine(m_out, line);
}
