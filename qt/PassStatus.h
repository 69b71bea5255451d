// The status line's texts: that the watch is being armed, that it watches
// and since when, what a running pass has done so far, what the last pass
// did and what all passes did since the start. They exist only in this
// program, so they live here; the engine's texts that some of them hold
// (refusals) come from WatchTexts.h.
#pragma once

#include <QTime>
#include <cstdint>

#include "SingleThreadWatch.h"
#include "StatusText.h"
#include "WatchWorker.h"

// While the watch is armed on a new tree.
StatusText ArmingText();
// Once it is armed: files written since referenceTime (nanoseconds since
// 1970), to the second in local time, are collected.
StatusText ArmedText(int64_t referenceTime);
// While the scan runs and nothing is listed yet.
StatusText ScanningText();
// While files are copied: how many files and bytes of the listed ones, and
// the path of the file being copied.
StatusText ProgressText(const PassSoFar& soFar);
// After a stop has been asked for, until the pass has ended.
StatusText StoppingText();
// A target chosen during a pass, which takes over when the pass ends.
StatusText TargetWaitsText();
// What a pass that ended at ended did: what it copied, why it could copy
// nothing or not all, what waits for room, and the files it left out that
// no pass before had told of (for a newer file of their name, or because
// they cannot be read). Empty for a pass that completed without copying or
// leaving out anything: it has nothing to tell.
StatusText PassEndText(const PassOutcome& outcome, const QTime& ended);
// What a pass that ended at ended copied, and the files it left out,
// whatever else it has to say; empty when it copied nothing.
StatusText CopiedText(const PassOutcome& outcome, const QTime& ended);
// Files written and not closed yet, collected once they are whole; empty
// for none.
StatusText BeingWrittenText(int files);
// What every pass since the start copied, and the files they left out, in
// all; empty while both are none.
StatusText TotalsText(const RunTotals& totals);
// The notice of the files and directories that could not be read, so are
// not collected: the first few by path with the reason, the rest counted;
// empty for none.
QString UnreadableText(const std::vector<PassError>& entries);
// Statuses of each kind that this line shows most, with large figures:
// the line is as wide as the widest of them wants, so that each part of a
// status has a line of its own at the most.
QStringList TypicalStatusParts();
