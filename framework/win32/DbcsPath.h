// Path splitting that steps over double-byte characters of the ANSI code
// page, so that a trail byte equal to '\\' (as in "ソ", 0x83 0x5C) never
// splits a name.
#pragma once

// The last '\\', '/' or ':' in path, or null when there is none.
const char* LastPathSeparator(const char* path);
