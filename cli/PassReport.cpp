#include "PassReport.h"

#include "CollectTexts.h"
#include "LocalTime.h"
#include "PrintableText.h"
#include "WatchTexts.h"

// Each line goes out whole and at once: scripts read it through a pipe.
bool PutLine(COutput& output, const std::string& line) { return output.Write(PrintableText(line) + "\n"); }

CPassReport::CPassReport(OutputLevel level, StopSignals& stop, COutput& out, COutput& err, int progressTerminal)
    : m_level(level),
      m_stop(stop),
      m_out(out),
      m_err(err),
      m_progress(err, progressTerminal, progressTerminal >= 0 && level != OutputLevel::quiet) {}

void CPassReport::SetDirectories(const std::string& target, const std::string& result) {
    m_target = target;
    m_result = result;
}

void CPassReport::BeginPass(int64_t time) {
    m_passTime = time;
    m_progress.Begin();
}

void CPassReport::EndPass(const PassOutcome& outcome) {
    m_progress.End();
    switch (outcome.ending) {
    case PassOutcome::noResult:
        return;
    case PassOutcome::resultRefused:
    case PassOutcome::targetRefused: {
        // Said once, and again when the reason changes.
        const std::string refusal = outcome.ending == PassOutcome::targetRefused
                                        ? TargetRefusalText()
                                        : PassRefusalText(outcome.refusal, m_target, m_result);
        if (refusal != m_refusalSaid) Error(refusal);
        m_refusalSaid = refusal;
        return;
    }
    case PassOutcome::failed:
    case PassOutcome::completed:
    case PassOutcome::stopped:
        // What was said at a pass before is not said again.
        for (const PassError& file : outcome.unreadable)
            if (!file.repeated) Error(PassErrorText(file));
        for (const PassError& error : outcome.errors)
            if (!error.repeated) Error(PassErrorText(error));
        break;
    }
    m_refusalSaid.clear();
    // A pass that copied nothing has nothing to say: under a poll or an
    // inotify limit it would be a line every interval.
    if (outcome.copied == 0 && !m_everyPass) return;
    Say(PassLineText(FormatLocalTime(m_passTime), outcome));
}

void CPassReport::OnListed(int count, uint64_t bytes) { m_progress.Listed(count, bytes); }

void CPassReport::OnBytesCopied(uint64_t bytes) { m_progress.BytesCopied(bytes); }

void CPassReport::OnFileCopied(const std::string& source, const std::string&, uint64_t bytes) {
    if (m_level == OutputLevel::verbose) Put(m_out, CopiedFileText(source, bytes));
    m_progress.FileCopied();
}

void CPassReport::OnNotKept(const std::string& kept, const std::string& notKept) {
    if (m_level == OutputLevel::verbose) Put(m_out, NotKeptFileText(kept, notKept));
}

bool CPassReport::IsStopRequested() {
    m_progress.Update();
    return m_stop.IsRequested() || m_out.Error() != 0;
}

void CPassReport::Say(const std::string& line) {
    if (m_level != OutputLevel::quiet) Put(m_out, line);
}

void CPassReport::Warn(const std::string& line) {
    if (m_level != OutputLevel::quiet) Error(line);
}

void CPassReport::Error(const std::string& line) { Put(m_err, "quillmere-collect: " + line); }

void CPassReport::Put(COutput& output, const std::string& line) {
    m_progress.Clear();
    PutLine(output, line);
}
