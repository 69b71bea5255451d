// Texts of the Linux programs, in the program's language (Language.h):
// under a Japanese locale the program's own texts, byte for byte, and
// English texts that say the same under any other.
#pragma once

#include <vector>

#include "CString.h"
#include "ChangeNotification_linux.h"
#include "Pass.h"

// The refusals of a choice: a result inside the tree, a target holding the
// result.
CString ResultInTreeText();
CString TargetHoldsResultText();
// Why a pass put nothing into the result directory.
CString ResultRefusalText(PassOutcome::Refusal refusal);
// A file error with its path (an unnamed file when the path is empty) and,
// in English, the system's reason.
CString FileErrorText(int nCause, long lOsError, const CString& strPath);
CString MemoryText();
// That the tree, or the given parts of it, is passed over every nSeconds,
// and why; bWholeTree when asked for the whole tree whatever it is on.
CString PollingText(const std::vector<BlindPart>& parts, int nSeconds, bool bWholeTree);
// That inotify's limit stops the watch from seeing changes, so every tick
// passes, with the cause and the setting to raise.
CString LimitText(ChangeWatchLimit limit, int nError);
