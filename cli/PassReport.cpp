/*
 * Turns the course of each pass into lines for people or JSON events, as the output level and
 * m_sayJson decide. BeginPass opens a pass, the callbacks tell of it while it runs, and EndPass
 * chooses by its ending what is said of the whole. Standard output may share a terminal with the
 * progress line, so that line is wiped before anything else is written. m_toldInPass starts afresh
 * with each pass, while m_refusalSaid carries over to the next.
 */
#include "PassReport.h"

#include <cerrno>

#include "CollectTexts.h"
#include "LocalTime.h"
#include "PrintableText.h"
#include "WatchTexts.h"

// Each line goes out whole and at once: scripts read it through a pipe.
bool PutLine(Output& output, const std::string& line) { return output.Write(PrintableText(line) + "\n"); }

PassReport::PassReport(OutputLevel level, StopSignals& stop, Output& out, Output& err, int progressTerminal)
    : m_level(level),
      m_stop(stop),
      m_out(out),
      m_err(err),
      m_progress(err, progressTerminal, progressTerminal >= 0 && level != OutputLevel::quiet),
      m_json(out) {}

void PassReport::SetDirectories(const std::string& target, const std::string& result) {
    m_target = target;
    m_result = result;
}

void PassReport::BeginPass(int64_t time) {
    m_passTime = time;
    m_toldInPass = false;
    m_progress.Begin();
}

void PassReport::EndPass(const PassOutcome& outcome) {
    m_progress.End();
    switch (outcome.ending) {
    // Leaves m_refusalSaid as it is: a refusal, then a missing result, then the same refusal is
    // still said once.
    case PassOutcome::noResult:
        return;
    case PassOutcome::resultRefused:
    case PassOutcome::targetRefused: {
        // Said once, and again when the reason changes.
        const std::string refusal = outcome.ending == PassOutcome::targetRefused
                                        ? TargetRefusalText()
                                        : PassRefusalText(outcome.refusal, m_target, m_result);
        if (refusal != m_refusalSaid)
            ErrorAbout("refused", outcome.ending == PassOutcome::targetRefused ? m_target : m_result, 0, refusal);
        m_refusalSaid = refusal;
        return;
    }
    case PassOutcome::failed:
    case PassOutcome::completed:
    case PassOutcome::stopped:
        // What was said at a pass before is not said again.
        for (const PassError& file : outcome.unreadable)
            if (!file.repeated) ErrorAbout("unreadable", file.path, file.error, PassErrorText(file));
        for (const PassError& error : outcome.errors)
            if (!error.repeated)
                ErrorAbout(error.kind == PassError::memory ? "memory" : "file", error.path,
                           error.kind == PassError::memory ? ENOMEM : error.error, PassErrorText(error));
        break;
    }
    // This pass was not refused, even if it failed or was stopped, so the same refusal later is
    // said again.
    m_refusalSaid.clear();
    if (m_sayJson) {
        // With nothing copied but one newly unreadable file, ErrorAbout has set m_toldInPass, so a
        // pass event still follows the error event. Under quiet the flag can be set too, but
        // IsJsonTold holds the pass event back.
        if ((outcome.copied != 0 || m_everyPass || m_toldInPass) && IsJsonTold()) m_json.Pass(m_passTime, outcome);
        return;
    }
    // A pass that copied nothing has nothing to say: under a poll or an
    // inotify limit it would be a line every interval.
    if (outcome.copied == 0 && !m_everyPass) return;
    Say(PassLineText(FormatLocalTime(m_passTime), outcome));
}

void PassReport::OnListed(int count, uint64_t bytes) { m_progress.Listed(count, bytes); }

void PassReport::OnBytesCopied(uint64_t bytes) { m_progress.BytesCopied(bytes); }

void PassReport::OnFileCopied(const std::string& source, const std::string& name, uint64_t bytes) {
    if (IsJsonTold()) {
        // m_json writes to m_out without going through Put, so the progress line has to be wiped
        // here.
        m_progress.Clear();
        m_json.Copied(source, name, bytes);
        m_toldInPass = true;
    } else if (m_level == OutputLevel::verbose && !m_sayJson) {
        Put(m_out, CopiedFileText(source, bytes));
    }
    // Counted after the line is out, since counting may redraw the progress line and Put would
    // wipe it again at once.
    m_progress.FileCopied();
}

void PassReport::OnNotKept(const std::string& kept, const std::string& notKept) {
    if (IsJsonTold()) {
        m_progress.Clear();
        m_json.NotKept(kept, notKept);
        m_toldInPass = true;
    } else if (m_level == OutputLevel::verbose && !m_sayJson) {
        Put(m_out, NotKeptFileText(kept, notKept));
    }
}

// Asking also redraws the progress line when it is due, so it moves between callbacks. A failed
// standard error ends nothing: only m_out's error counts.
bool PassReport::IsStopRequested() {
    m_progress.Update();
    return m_stop.IsRequested() || m_out.Error() != 0;
}

void PassReport::Say(const std::string& line) {
    if (m_level != OutputLevel::quiet && !m_sayJson) Put(m_out, line);
}

void PassReport::SayWatching(const std::string& line, int64_t since) {
    if (IsJsonTold()) {
        m_progress.Clear();
        m_json.Watching(m_target, m_result, since);
    } else {
        Say(line);
    }
}

void PassReport::SayTotals(const RunTotals& totals) {
    if (IsJsonTold()) {
        m_progress.Clear();
        m_json.Stopped(totals);
    } else {
        Say(TotalsText(totals));
    }
}

void PassReport::Warn(const std::string& line) {
    if (m_level != OutputLevel::quiet) Error(line);
}

void PassReport::Error(const std::string& line) { ErrorAbout("other", std::string(), 0, line); }

void PassReport::ErrorAbout(const char* kind, const std::string& path, int error, const std::string& line) {
    Put(m_err, "quillmere-collect: " + line);
    // Errors are told also under --quiet: a script reading only standard
    // output learns of them there.
    if (m_sayJson) {
        // Put has just wiped the progress line, so no Clear is needed. The event gets the line
        // without the program's name before it.
        m_json.Error(kind, path, error, line);
        m_toldInPass = true;
    }
}

// The result of the write is dropped here: Output keeps the error, and IsStopRequested finds it
// for m_out.
void PassReport::Put(Output& output, const std::string& line) {
    m_progress.Clear();
    PutLine(output, line);
}
