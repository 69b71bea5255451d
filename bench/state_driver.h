// The figure of the state that --state keeps: what a pass writes of it, as
// a journal, against the whole file that each pass wrote before.
#pragma once

#include "Measure.h"

namespace qmbench {

void MeasureStateJournal(const Options& o);

}  // namespace qmbench
