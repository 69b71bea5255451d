#pragma once

#include "CString.h"

// True when path begins with root, byte for byte. There is no separator
// boundary: with the root C:\data, C:\database is a member too.
bool IsTreeMember(const CString& root, const CString& path);

// Texts of the two refusals.
extern const char* const RESULT_REFUSAL_MESSAGE;
extern const char* const TARGET_REFUSAL_MESSAGE;
