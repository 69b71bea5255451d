/*
 * Stateless comparisons and bit arithmetic on the values passed in.
 */
#include "CollectionRules.h"

#include "Nanoseconds.h"

bool IsWrittenSince(int64_t modified, int64_t since) { return modified >= since; }

bool IsPreferred(const FileState& a, const std::string& aRelative, const FileState& b, const std::string& bRelative) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return aRelative > bRelative;
}

// Source mode 0444 with umask 022 stays 0444, and 0600 then makes it 0644.
unsigned int CopyMode(unsigned int sourceMode, unsigned int umask) { return (sourceMode & 0777 & ~umask) | 0600; }

bool IsSettledBefore(int64_t changed, int64_t startedAt) {
    // Changed at exactly 10 s, startedAt must be past 12 s; changed at 10.5 s, anything later will
    // do.
    const int64_t margin = changed % kSecond == 0 ? 2 * kSecond : 0;
    return changed + margin < startedAt;
}
