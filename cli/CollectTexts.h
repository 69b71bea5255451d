// What the command line says, in the program's language (Messages.h): the
// lines of standard output, the progress line, and the notices and errors
// of its own. The engine's texts (WatchTexts.h) come into some of them.
// Paths are put in whole; PutLine makes them printable.
#pragma once

#include <cstdint>
#include <string>

#include "Pass.h"
#include "SingleThreadWatch.h"

// The watch is armed: from now on every write in target is seen.
std::string WatchingText(const std::string& target, const std::string& since, const std::string& result);
// --once begins its pass.
std::string OnceText(const std::string& target, const std::string& since, const std::string& result);
// A pass's line: its time, what it copied, the files it left out that no
// pass before had told of (for a newer file of their name, or because they
// could not be read), and whether a stop ended it.
std::string PassLineText(const std::string& time, const PassOutcome& outcome);
// --verbose: one file copied, and one left out for a newer of its name.
std::string CopiedFileText(const std::string& source, uint64_t bytes);
std::string NotKeptFileText(const std::string& kept, const std::string& notKept);
// The run's work, said when a stop ends it: its passes, their copies, and
// the files they did not collect, each counted by the pass that left it
// out.
std::string TotalsText(const RunTotals& totals);

// The progress line: while the tree is listed, then the files and bytes
// copied of those listed.
std::string ListingProgressText();
// The files written and not closed yet, which the progress line says.
std::string BeingWrittenProgressText(int count);
std::string CopyingProgressText(int copied, int listed, uint64_t bytes, uint64_t listedBytes);
// "512 B", "1.5 KiB", "4.0 GiB": one decimal, cut, not rounded.
std::string SizeText(uint64_t bytes);

// That copies begin when the missing result directory exists.
std::string ResultMissingText(const std::string& result, const std::string& since);
// --wait-for-target, said once: TARGET does not exist yet.
std::string TargetMissingText(const std::string& target);
// The refusal of a result in the target's tree, naming both.
std::string ResultInTreeRefusalText(const std::string& target, const std::string& result);
// A pass could not put copies into the result directory.
std::string PassRefusalText(PassOutcome::Refusal refusal, const std::string& target, const std::string& result);
// The engine's notice of a poll that the command chose by itself, and the
// option that changes it.
std::string WithPollOptionText(const std::string& notice);
// The target could not be watched, and why.
std::string UnwatchableText(const std::string& target, int error);
// A directory argument that cannot serve: "'PATH': reason".
std::string PathErrorText(const std::string& path, int error);
// --state FILE: unreadable, not a state file, another watch's, another
// reference time, or not written.
std::string StateUnreadableText(const std::string& file, int error);
std::string StateInvalidText(const std::string& file, const std::string& problem);
std::string StateOfAnotherWatchText(const std::string& file, const std::string& target, const std::string& result);
std::string StateOfAnotherTimeText(const std::string& file, const std::string& kept, const std::string& asked);
std::string StateNotKeptText(const std::string& file, int error);
// A state file that is not the user's own: a link at its name, no regular
// file, another user's (owner is that user's ID), or one that others may
// write (mode is its permission bits).
std::string StateIsLinkText(const std::string& file);
std::string StateNotRegularFileText(const std::string& file);
std::string StateOfAnotherUserText(const std::string& file, unsigned long owner);
std::string StateWritableByOthersText(const std::string& file, unsigned int mode);
// A state file in the watched tree or in the result directory.
std::string StateInTreeText(const std::string& file, const std::string& target);
std::string StateInResultText(const std::string& file, const std::string& result);
// Standard output could not be written.
std::string WriteErrorText(int error);
// The line after a wrong argument.
std::string TryHelpText();
