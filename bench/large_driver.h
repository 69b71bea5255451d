// The Linux watch on the large trees: a new file in a tree of a million
// files and in one of a hundred thousand, a new file in a directory of
// 200,000, the arm and first walk against find and inotifywait, and the
// memory of the index.
#pragma once

#include <string>

#include "Measure.h"

namespace qmbench {

// collectCommand is the quillmere-collect built beside this program.
void MeasureLargeTrees(const Options& o, const std::string& collectCommand);

}  // namespace qmbench
