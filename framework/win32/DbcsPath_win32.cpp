/*
 * Scans forward from the start, since a trail byte can be told only by the lead byte before it.
 */
#include "DbcsPath.h"

#include "AfxTypes.h"

const char* LastPathSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p))) {
            // Stepping over a lone final lead byte would carry the loop past the terminator.
            if (p[1] == '\0') break;
            ++p;
        } else if (*p == '\\' || *p == '/' || *p == ':') {
            last = p;
        }
    }
    return last;
}
