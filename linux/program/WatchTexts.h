// Texts of the Linux programs, in the program's language (Language.h):
// under a Japanese locale the program's own texts, byte for byte, and
// English texts that say the same under any other.
#pragma once

#include <string>
#include <vector>

#include "InotifySettings.h"
#include "Pass.h"
#include "TreeWatch.h"

// The refusals of a choice: a result inside the tree, a target holding the
// result.
std::string ResultInTreeText();
std::string TargetHoldsResultText();
// Why a pass put nothing into the result directory.
std::string ResultRefusalText(PassOutcome::Refusal refusal);
// That the target's path now leads through a link, which is not followed.
std::string TargetRefusalText();
// A file error with its path (an unnamed file when the path is empty) and,
// in English, the system's reason in the C library's own words.
std::string FileErrorText(int error, const std::string& path);
std::string MemoryText();
// The text of a pass's error.
std::string PassErrorText(const PassError& error);
// That the tree, or the given parts of it, is checked every seconds
// besides the changes the system reports, and why; wholeTree when asked for
// the whole tree whatever it is on. Sentences, each path in it whole.
std::string PollingText(const std::vector<BlindPart>& parts, int seconds, bool wholeTree);
// That inotify's limit for the user (error ENOSPC for watches, EMFILE for
// instances, or 0) stops the watch from seeing changes, with the setting in
// force, its value and its file, and how often the whole tree is looked at
// instead. Another error (the kernel's memory) is said with the system's
// reason, in English, and no setting.
std::string LimitText(WatchLimit limit, int error, int seconds);
// The same with the setting given, not read.
std::string LimitText(WatchLimit limit, int error, int seconds, const InotifySetting& setting);
