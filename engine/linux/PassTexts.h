// Texts of the Linux programs about what a pass could not do, in the style
// of the program's other texts.
#pragma once

#include <vector>

#include "CString.h"
#include "ChangeNotification_linux.h"
#include "Pass.h"

// Why a pass put nothing into the result directory.
CString ResultRefusalText(PassOutcome::Refusal refusal);
// That the tree, or the given parts of it, is passed over every nSeconds,
// and why; bWholeTree when asked for the whole tree whatever it is on.
CString PollingText(const std::vector<BlindPart>& parts, int nSeconds, bool bWholeTree);
// That inotify's limit stops the watch from seeing changes, so every tick
// passes, with the cause and the setting to raise.
CString LimitText(ChangeWatchLimit limit, int nError);
