/*
 * Turns counts, paths, times and error numbers into the sentences of the command line. A function
 * here picks a translated template with Tr, or with TrN where a number decides the plural, and
 * Fill then puts the values into the places named in braces, so a translation may reorder them.
 * Longer lines are put together from finished phrases: the pass line and the totals share
 * CopiedText, which in turn uses BytesText. Nothing is printed and no state is kept; the caller
 * gets a string to write.
 */
#include "CollectTexts.h"

#include <cerrno>
#include <cstdio>

#include "ErrorReasons.h"
#include "Messages.h"
#include "WatchTexts.h"

namespace {

// The number goes in twice: TrN needs it as a number to choose the form, Fill needs it as digits.
// The count is exact, as in "1536 bytes", where SizeText would give "1.5 KiB".
std::string BytesText(uint64_t bytes) {
    return Fill(TrN("{count} byte", "{count} bytes", bytes), {{"count", std::to_string(bytes)}});
}

// Two numbers need two plural forms, but TrN chooses by one. The byte phrase is therefore built
// first and put in whole: 1 file of 2048 bytes gives "copied 1 file, 2048 bytes".
std::string CopiedText(uint64_t files, uint64_t bytes) {
    return Fill(TrN("copied {count} file, {bytes}", "copied {count} files, {bytes}", files),
                {{"count", std::to_string(files)}, {"bytes", BytesText(bytes)}});
}

}  // namespace

std::string WatchingText(const std::string& target, const std::string& since, const std::string& result) {
    // TRANSLATORS: scripts wait for this line before they write into the
    // tree; {since} is a local time to the second.
    return Fill(Tr("Watching '{target}': files written since {since} are copied into '{result}'"),
                {{"target", target}, {"since", since}, {"result", result}});
}

std::string OnceText(const std::string& target, const std::string& since, const std::string& result) {
    return Fill(Tr("Collecting the files of '{target}' written since {since} into '{result}'"),
                {{"target", target}, {"since", since}, {"result", result}});
}

// The line grows by clauses, and each clause's template carries its own leading comma, so a clause
// can be left out without a stray mark. With one file left out and a stop it reads "TIME copied 2
// files, 10 bytes, 1 not collected: a newer file has the same name, stopped".
std::string PassLineText(const std::string& time, const PassOutcome& outcome) {
    std::string line = time + " " + CopiedText(static_cast<uint64_t>(outcome.copied), outcome.bytes);
    if (outcome.notKept != 0) {
        const auto notKept = static_cast<uint64_t>(outcome.notKept);
        line += Fill(TrN(", {count} not collected: a newer file has the same name",
                         ", {count} not collected: newer files have the same names", notKept),
                     {{"count", std::to_string(notKept)}});
    }
    // The list also holds files that an earlier pass has told of, marked repeated, and these add
    // 0. Three entries with one repeated count as 2; if all are repeated, the clause is left out.
    uint64_t unreadable = 0;
    for (const PassError& file : outcome.unreadable) unreadable += file.repeated ? 0 : 1;
    if (unreadable != 0)
        line += Fill(TrN(", {count} not collected: it could not be read",
                         ", {count} not collected: they could not be read", unreadable),
                     {{"count", std::to_string(unreadable)}});
    if (outcome.ending == PassOutcome::stopped) line += Tr(", stopped");
    return line;
}

// The two leading spaces belong to the translated text, so a translation has to keep them for the
// line to stay indented.
std::string CopiedFileText(const std::string& source, uint64_t bytes) {
    return Fill(Tr("  copied {path} ({bytes})"), {{"path", source}, {"bytes", BytesText(bytes)}});
}

// Both arguments are strings and the sentence names them in the opposite order, notKept first.
// Swapped arguments would compile and turn the meaning round.
std::string NotKeptFileText(const std::string& kept, const std::string& notKept) {
    return Fill(Tr("  not collected {notKept}: the newer {kept} has the same name"),
                {{"kept", kept}, {"notKept", notKept}});
}

// The plural of the outer sentence follows the passes, that of the inner phrase the files:
// "Stopped after 3 passes: copied 1 file, 5 bytes in all".
std::string TotalsText(const RunTotals& totals) {
    const auto passes = static_cast<uint64_t>(totals.passes);
    std::string line = Fill(
        TrN("Stopped after {count} pass: {copied} in all", "Stopped after {count} passes: {copied} in all", passes),
        {{"count", std::to_string(passes)},
         {"copied", CopiedText(static_cast<uint64_t>(totals.copied), totals.bytes)}});
    if (totals.notCollected != 0) {
        const auto notCollected = static_cast<uint64_t>(totals.notCollected);
        // The two English forms are the same, but TrN still lets a language whose wording changes
        // with the number have its own forms.
        line += Fill(TrN(", {count} not collected", ", {count} not collected", notCollected),
                     {{"count", std::to_string(notCollected)}});
    }
    return line;
}

std::string ListingProgressText() { return Tr("Listing the files of the tree..."); }

std::string BeingWrittenProgressText(int count) {
    // TRANSLATORS: on the progress line, alone or after the copy's
    // progress: files still open for writing, copied once they are closed.
    return Fill(TrN("waiting for {count} file still being written", "waiting for {count} files still being written",
                    static_cast<uint64_t>(count)),
                {{"count", std::to_string(count)}});
}

// The plural follows the files listed, not those copied, hence "1 of 3 files". Sizes go through
// SizeText to keep the line short, while the lasting lines give exact bytes.
std::string CopyingProgressText(int copied, int listed, uint64_t bytes, uint64_t listedBytes) {
    const auto count = static_cast<uint64_t>(listed);
    // TRANSLATORS: the progress line on a terminal, rewritten in place;
    // keep it short. {bytes} and {total} are sizes such as "1.5 MiB".
    return Fill(TrN("Copying: {copied} of {count} file, {bytes} of {total}",
                    "Copying: {copied} of {count} files, {bytes} of {total}", count),
                {{"copied", std::to_string(copied)},
                 {"count", std::to_string(count)},
                 {"bytes", SizeText(bytes)},
                 {"total", SizeText(listedBytes)}});
}

std::string SizeText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    int unit = 0;
    uint64_t scale = 1024;
    // Moves up a unit while the whole part has reached 1024: 1048575 stays "1023.9 KiB", 1048576
    // becomes "1.0 MiB". The 6 is the length of kUnits and must change with it. At EiB the scale
    // is 2^60, so it does not overflow 64 bits.
    while (unit + 1 < 6 && bytes / scale >= 1024) {
        scale *= 1024;
        ++unit;
    }
    // Tenths in whole numbers, not floating point, whose decimal mark the
    // locale would choose; the remainder is below 2^60, so ten times it
    // fits.
    const uint64_t tenths = (bytes % scale) * 10 / scale;
    return std::to_string(bytes / scale) + "." + std::to_string(tenths) + " " + kUnits[unit];
}

std::string ResultMissingText(const std::string& result, const std::string& since) {
    return Fill(Tr("RESULT '{result}' does not exist yet. Copies begin when it does, with every file written "
                   "since {since}."),
                {{"result", result}, {"since", since}});
}

std::string TargetMissingText(const std::string& target) {
    return Fill(Tr("TARGET '{target}' does not exist yet. The watch begins when it does."), {{"target", target}});
}

std::string ResultInTreeRefusalText(const std::string& target, const std::string& result) {
    return Fill(Tr("{refusal}: RESULT '{result}' lies in the tree of TARGET '{target}'."),
                {{"refusal", ResultInTreeText()}, {"target", target}, {"result", result}});
}

// A result inside the target's tree needs both paths to be understood, so it has its own sentence.
// For the other refusals the result alone is named and target goes unused.
std::string PassRefusalText(PassOutcome::Refusal refusal, const std::string& target, const std::string& result) {
    if (refusal == PassOutcome::inTree) return ResultInTreeRefusalText(target, result);
    return Fill(Tr("{refusal} (RESULT '{result}')."), {{"refusal", ResultRefusalText(refusal)}, {"result", result}});
}

// The notice must arrive as a full sentence with its own full stop, since the template adds only a
// space before the next one.
std::string WithPollOptionText(const std::string& notice) {
    return Fill(Tr("{notice} Use --poll to change that."), {{"notice", notice}});
}

// The error number is handed in by the caller; errno is not read here, so calls made since the
// failure cannot change the reason shown.
std::string UnwatchableText(const std::string& target, int error) {
    return Fill(Tr("The system cannot watch '{target}' for changes: {reason}."),
                {{"target", target}, {"reason", ErrorReasonText(error)}});
}

std::string PathErrorText(const std::string& path, int error) {
    return Fill(Tr("'{path}': {reason}"), {{"path", path}, {"reason", ErrorReasonText(error)}});
}

std::string StateUnreadableText(const std::string& file, int error) {
    return Fill(Tr("The state file '{file}' cannot be read: {reason}."),
                {{"file", file}, {"reason", ErrorReasonText(error)}});
}

std::string StateInvalidText(const std::string& file, const std::string& problem) {
    // The problem is the engine's own words, in English: what matters to the
    // user is that the file is not taken.
    return Fill(Tr("'{file}' is not taken as a state file: {problem}."), {{"file", file}, {"problem", problem}});
}

// Here target and result are the directories of the watch that the file belongs to, not those of
// the present run.
std::string StateOfAnotherWatchText(const std::string& file, const std::string& target, const std::string& result) {
    return Fill(Tr("The state file '{file}' is kept for another watch, from '{target}' into '{result}': remove it to "
                   "start afresh."),
                {{"file", file}, {"target", target}, {"result", result}});
}

// kept is the time found in the file and asked the one this run wants. Both are strings, so only
// their order tells them apart.
std::string StateOfAnotherTimeText(const std::string& file, const std::string& kept, const std::string& asked) {
    return Fill(Tr("The state file '{file}' collects the files written since {kept}, not since {asked}: remove it to "
                   "start afresh."),
                {{"file", file}, {"kept", kept}, {"asked", asked}});
}

std::string StateNotKeptText(const std::string& file, int error) {
    return Fill(Tr("The state cannot be kept in '{file}': {reason}."),
                {{"file", file}, {"reason", ErrorReasonText(error)}});
}

std::string StateIsLinkText(const std::string& file) {
    return Fill(Tr("The state file '{file}' is a symbolic link, which is neither followed nor replaced: name the file "
                   "itself."),
                {{"file", file}});
}

std::string StateNotRegularFileText(const std::string& file) {
    return Fill(Tr("'{file}' is not a regular file and is not taken as a state file."), {{"file", file}});
}

std::string StateOfAnotherUserText(const std::string& file, unsigned long owner) {
    return Fill(Tr("The state file '{file}' belongs to another user (user ID {owner}): only a state file of your own "
                   "is taken."),
                {{"file", file}, {"owner", std::to_string(owner)}});
}

std::string StateWritableByOthersText(const std::string& file, unsigned int mode) {
    char octal[16];
    // Pads to four octal digits, so that 0664 prints as "0664" and a set-group-ID 02775 as "2775".
    // The caller passes permission bits only; file type bits would show as further digits. A
    // 32-bit value needs at most 11 digits, which fits the buffer with its ending null.
    std::snprintf(octal, sizeof octal, "%04o", mode);
    return Fill(Tr("Other users may write to the state file '{file}' (mode {mode}): only a file that you alone may "
                   "write is taken."),
                {{"file", file}, {"mode", octal}});
}

std::string StateInTreeText(const std::string& file, const std::string& target) {
    return Fill(Tr("The state file '{file}' lies in the watched tree '{target}', where its own changes would be "
                   "collected: keep it outside the tree."),
                {{"file", file}, {"target", target}});
}

std::string StateInResultText(const std::string& file, const std::string& result) {
    return Fill(Tr("The state file '{file}' lies in the result directory '{result}': keep it outside."),
                {{"file", file}, {"result", result}});
}

std::string WriteErrorText(int error) {
    return Fill(Tr("Write error: {reason}"), {{"reason", ErrorReasonText(error)}});
}

std::string TryHelpText() { return Tr("Try 'quillmere-collect --help' for more information."); }
