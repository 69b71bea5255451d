// The status line's texts: what the pass is doing while it runs, and what
// the last one did. They exist only in this program, so they live here.
#pragma once

#include <QString>
#include <QTime>

#include "Pass.h"

// While the watch is armed on a new tree.
QString ArmingText();
// While the scan runs and nothing is listed yet.
QString ScanningText();
// While files are copied: nCopied of nListed done, name being copied.
QString CopyingText(int nCopied, int nListed, const QString& name);
// After a stop has been asked for, until the pass has ended.
QString StoppingText();
// A target chosen during a pass, which takes over when the pass ends.
QString TargetWaitsText();
// When the last pass ended and what it did.
QString FinishedText(const PassOutcome& outcome, const QTime& ended);
