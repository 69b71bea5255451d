#include "CollectionRules.h"

namespace {

constexpr int64_t kSecond = 1000000000;

int64_t WholeSeconds(int64_t nanoseconds) {
    int64_t seconds = nanoseconds / kSecond;
    if (nanoseconds % kSecond < 0) --seconds;  // before 1970: toward the past
    return seconds;
}

}  // namespace

bool IsWrittenSince(int64_t modified, int64_t since) { return WholeSeconds(modified) > WholeSeconds(since); }

unsigned int CopyMode(unsigned int sourceMode, unsigned int umask) { return 0600 | (sourceMode & 0066 & ~umask); }

bool IsSettledBefore(int64_t changed, int64_t startedAt) {
    const int64_t margin = changed % kSecond == 0 ? 2 * kSecond : 0;
    return changed + margin < startedAt;
}
