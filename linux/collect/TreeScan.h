// The scan of the Linux collector: every regular file of the tree written
// since the reference time (CollectionRules.h), depth first in the order
// the system lists each directory. Everything is reached below the held
// root without following a link, and only one directory besides the root
// is held at a time, so no depth of tree runs out of descriptors.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "HeldDirectory.h"

struct ListedFile {
    std::string relative;  // below the root, '/' between names
    size_t nameAt = 0;     // where the bare name begins in relative
    FileState state;       // as the scan saw it

    const char* Name() const { return relative.c_str() + nameAt; }
};

enum class ScanEnding {
    complete,
    stopped,    // isStopRequested said so
    resultMet,  // a directory of the tree is the result directory (a bind mount, say)
};

// Appends what root's tree holds to listed. Links are passed over, to files
// and to directories alike, as is whatever is neither file nor directory;
// a directory that cannot be opened or read contributes nothing. So does a
// file whose name is one the collector gives its temporary copies.
ScanEnding ScanTree(const HeldDirectory& root, int64_t since, const FileIdentity& result,
                    const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed);
