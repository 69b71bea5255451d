// On Windows the program's types, constants and change-notification calls are
// the real Windows API's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Separator between a directory and the names inside it.
#define AFX_PATH_SEPARATOR "\\"

// windows.h maps these names to their "A" or other forms with macros, which
// would rename the framework's own members of the same names.
#undef FindNextFile
#undef GetCurrentTime
#undef LoadString
