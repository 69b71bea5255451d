#include "PassReport.h"

#include "LocalTime.h"
#include "PrintableText.h"
#include "WatchTexts.h"

// Each line goes out whole and at once: scripts read it through a pipe.
bool PutLine(COutput& output, const std::string& line) { return output.Write(PrintableText(line) + "\n"); }

CPassReport::CPassReport(OutputLevel level, StopSignals& stop, COutput& out, COutput& err)
    : m_level(level), m_stop(stop), m_out(out), m_err(err) {}

void CPassReport::BeginPass(int64_t time) { m_passTime = time; }

void CPassReport::EndPass(const PassOutcome& outcome) {
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return;
    case PassOutcome::resultRefused:
    case PassOutcome::targetRefused: {
        // Said once, and again when the reason changes.
        const std::string refusal = outcome.ending == PassOutcome::targetRefused ? TargetRefusalText()
                                                                                 : ResultRefusalText(outcome.refusal);
        if (refusal != m_refusalSaid) Error(refusal);
        m_refusalSaid = refusal;
        return;
    }
    case PassOutcome::failed:
        // An error said at the pass before is not said again.
        for (const PassError& error : outcome.errors)
            if (!error.repeated) Error(PassErrorText(error));
        break;
    case PassOutcome::completed:
    case PassOutcome::stopped:
        break;
    }
    m_refusalSaid.clear();
    if (m_level == OutputLevel::quiet) return;
    const auto files = outcome.copied;
    // A pass that copied nothing has nothing to say.
    if (files == 0 && outcome.ending != PassOutcome::stopped) return;
    std::string line = FormatLocalTime(m_passTime) + " copied " + std::to_string(files) +
                       (files == 1 ? " file, " : " files, ") + std::to_string(outcome.bytes) + " bytes";
    if (outcome.ending == PassOutcome::stopped) line += ", stopped";
    PutLine(m_out, line);
}

void CPassReport::OnFileCopied(const std::string& source, const std::string&, uint64_t bytes) {
    if (m_level == OutputLevel::verbose)
        PutLine(m_out, "  copied " + source + " (" + std::to_string(bytes) + " bytes)");
}

bool CPassReport::IsStopRequested() { return m_stop.IsRequested() || m_out.Error() != 0; }

void CPassReport::Note(const std::string& line) {
    if (m_level == OutputLevel::verbose) PutLine(m_out, line);
}

void CPassReport::Warn(const std::string& line) {
    if (m_level != OutputLevel::quiet) Error(line);
}

void CPassReport::Error(const std::string& line) { PutLine(m_err, "quillmere-collect: " + line); }
