// The Linux collector's figures, against cp and against a watcher that copies
// on every closed write.
#pragma once

#include <string>

#include "Measure.h"

namespace qmbench {

// collectCommand is the quillmere-collect built beside this program.
void MeasureCollector(const Options& o, const std::string& collectCommand);

}  // namespace qmbench
