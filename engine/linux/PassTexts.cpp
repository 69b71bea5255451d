/*
 * Builds the messages the programs show, in Japanese or English by the program's language.
 * Refusals pick one of two fixed texts. File errors take the Japanese text from CFileException and
 * the English one from a table here, indexed by the same cause numbers. The polling and limit
 * messages are put together from the paths, intervals and system settings they are given.
 */
#include "PassTexts.h"

#include <cstring>
#include <string>

#include "CException.h"
#include "DirectoryRules.h"
#include "Language.h"
#include "WatchTimer.h"

namespace {

bool IsJapanese() { return ProgramLanguage() == Language::japanese; }

// Gives "1 second" but "0 seconds" and "2 seconds".
std::string Every(int nSeconds) { return std::to_string(nSeconds) + (nSeconds == 1 ? " second" : " seconds"); }

// By CFileException's cause; "%1" stands for the path.
const char* const kEnglishFileErrors[] = {
    "No error occurred with %1.",                                   // none
    "An unexpected error occurred while accessing %1.",             // generic
    "%1 was not found.",                                            // fileNotFound
    "All or part of the path %1 is not valid.",                     // badPath
    "Too many files were open while accessing %1.",                 // tooManyOpenFiles
    "Access to %1 was denied.",                                     // accessDenied
    "An invalid file handle was used with %1.",                     // invalidFile
    "%1 cannot be removed: it is the current directory.",           // removeCurrentDir
    "The directory was full while accessing %1.",                   // directoryFull
    "A seek error occurred while accessing %1.",                    // badSeek
    "The hardware reported an I/O error while accessing %1.",       // hardIO
    "A sharing violation occurred while accessing %1.",             // sharingViolation
    "A lock violation occurred while accessing %1.",                // lockViolation
    "The disk ran out of space while accessing %1.",                // diskFull
    "An attempt was made to read past the end of %1.",              // endOfFile
};
// The cause is used directly as the index. This checks only the number of texts, so their order
// has to be kept in step with the causes by hand.
static_assert(sizeof kEnglishFileErrors / sizeof kEnglishFileErrors[0] == CFileException::endOfFile + 1,
              "one English text for each cause");

}  // namespace

CString ResultInTreeText() {
    return BilingualText{RESULT_REFUSAL_MESSAGE, "A directory inside the watched tree cannot be chosen"}.Local();
}

CString TargetHoldsResultText() {
    return BilingualText{TARGET_REFUSAL_MESSAGE, "The watched tree contains the result directory"}.Local();
}

CString ResultRefusalText(PassOutcome::Refusal refusal) {
    switch (refusal) {
    case PassOutcome::throughLink:
        return BilingualText{"Resultディレクトリのパスに 後から作られたリンクはたどりません",
                             "The result directory's path leads through a link made after it was chosen: "
                             "the link is not followed"}
            .Local();
    case PassOutcome::inTree:
        break;
    }
    // Reached for inTree and for any value the switch does not name, so there is a text in every
    // case.
    return ResultInTreeText();
}

// For example, cause fileNotFound with system error 2 and path /a/b gives "'/a/b' was not found
// (No such file or directory)." The reason goes in before the last character, so each English text
// must end with its full stop.
CString FileErrorText(int nCause, long lOsError, const CString& strPath) {
    if (IsJapanese()) return CFileException(nCause, lOsError, strPath).GetErrorMessage();
    // Done before the lookup, as a cause outside the range would read beyond the table.
    if (nCause < CFileException::none || nCause > CFileException::endOfFile) nCause = CFileException::generic;
    std::string text = kEnglishFileErrors[nCause];
    const std::string path = strPath.IsEmpty() ? std::string("an unnamed file") : "'" + std::string(strPath) + "'";
    // Each text holds "%1" once, so the search cannot fail; a new text without it would make
    // replace throw. Only that one is replaced, so a path that itself contains "%1" stays as it
    // is.
    text.replace(text.find("%1"), 2, path);
    // For texts that begin with the path: "an unnamed file was not found." gets its capital. A
    // real path starts with a quote mark and is left alone.
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The system's own reason is what a Linux user can act on.
    if (lOsError > 0) text.insert(text.size() - 1, std::string(" (") + std::strerror(static_cast<int>(lOsError)) + ")");
    return text.c_str();
}

CString MemoryText() {
    if (IsJapanese()) return CMemoryException().GetErrorMessage();
    return "Out of memory.";
}

CString PollingText(const std::vector<BlindPart>& parts, int nSeconds, bool bWholeTree) {
    const std::string seconds = std::to_string(nSeconds);
    // The whole-tree text does not look at parts, which may be empty here.
    if (bWholeTree) {
        if (IsJapanese()) return ("監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を " + seconds + " 秒ごとに調べます").c_str();
        return ("the whole tree is passed over every " + Every(nSeconds) + ", besides the changes the system reports")
            .c_str();
    }
    // Joined as "path (type), path (type)"; both languages use the same list.
    std::string where;
    for (const BlindPart& part : parts) {
        if (!where.empty()) where += ", ";
        where += part.path + " (" + part.type + ")";
    }
    if (IsJapanese()) return (where + " は変更が通知されないﾌｧｲﾙ ｼｽﾃﾑのため " + seconds + " 秒ごとに調べます").c_str();
    // One part named /mnt/a of type nfs at 2 seconds ends "on /mnt/a (nfs), so it is passed over
    // every 2 seconds"; two or more parts take "they are".
    return ("the system does not report every change on " + where + (parts.size() == 1 ? ", so it is" : ", so they are") +
            " passed over every " + Every(nSeconds))
        .c_str();
}

CString LimitText(ChangeWatchLimit limit, int nError) {
    // Any limit other than instances is worded as a shortage of watches, so this is meant to be
    // asked only while a limit holds.
    const bool instances = limit == ChangeWatchLimit::instances;
    const char* setting = instances ? "fs.inotify.max_user_instances" : "fs.inotify.max_user_watches";
    const std::string cause = nError != 0 ? std::string(" (") + std::strerror(nError) + ")" : std::string();
    if (IsJapanese()) {
        const char* what = instances ? "inotify のｲﾝｽﾀﾝｽが足りない" : "inotify の監視数が足りない";
        return (std::string(what) + cause + "ため 1 秒ごとにすべてを調べます。" + setting + " を増やしてください").c_str();
    }
    // The timer period is in milliseconds: 1000 gives 1, worded "every second", and 3000 would
    // give "every 3 seconds".
    const unsigned nTickSeconds = WATCH_TIMER_PERIOD / 1000;
    return (std::string(instances ? "no inotify instance is left for this user" : "inotify has no watch left for this user") +
            cause + (instances ? ", so changes are not seen" : ", so changes in some directories are not seen") +
            " and the whole tree is passed over every " + (nTickSeconds == 1 ? std::string("second") : Every(nTickSeconds)) +
            "; raise " + setting + " to watch it")
        .c_str();
}
