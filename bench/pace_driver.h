// The Linux programs at the kernel's pace, each figure beside its reference
// in one run: the time from a write to its copy against inotifywait + cp on
// the same writes, at 100,000 and 1,000,000 files, with each watcher's peak
// memory; wake-ups while nothing changes in the tree and a file comes and
// goes in its parent every 10 ms, against inotifywait's; and the bytes
// copied of files written over seconds, against the bytes written.
#pragma once

#include <string>

#include "Measure.h"

namespace qmbench {

// collectCommand is the quillmere-collect built beside this program.
void MeasurePace(const Options& o, const std::string& collectCommand);

}  // namespace qmbench
