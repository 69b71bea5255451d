/*
 * Builds the sentences the Linux programs show for refusals, file errors, polling and inotify
 * limits. The language is looked up anew for each message, and nothing is kept between calls.
 * Fixed texts are a Japanese and English pair handed to BilingualText, while texts with paths,
 * numbers or system reasons are put together in branches on IsJapanese. File errors go from error
 * number to cause to a template whose "%1" becomes the path. PassErrorText leads into that same
 * route, and both LimitText overloads end in the one that is given the setting.
 */
#include "WatchTexts.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "AppTexts.h"
#include "ErrorCause.h"
#include "FileErrorTexts.h"
#include "InotifySettings.h"
#include "Language.h"
#include "WatchTiming.h"

namespace {

bool IsJapanese() { return ProgramLanguage() == Language::japanese; }

// "every second", "every 5 seconds".
std::string Every(int seconds) { return seconds == 1 ? "second" : std::to_string(seconds) + " seconds"; }

// By the error's cause; "%1" stands for the path.
const char* const kEnglishFileErrors[] = {
    "No error occurred with %1.",                              // none
    "An unexpected error occurred while accessing %1.",        // generic
    "%1 was not found.",                                       // fileNotFound
    "All or part of the path %1 is not valid.",                // badPath
    "Too many files were open while accessing %1.",            // tooManyOpenFiles
    "Access to %1 was denied.",                                // accessDenied
    "An invalid file handle was used with %1.",                // invalidFile
    "%1 cannot be removed: it is the current directory.",      // removeCurrentDir
    "The directory was full while accessing %1.",              // directoryFull
    "A seek error occurred while accessing %1.",               // badSeek
    "The hardware reported an I/O error while accessing %1.",  // hardIO
    "A sharing violation occurred while accessing %1.",        // sharingViolation
    "A lock violation occurred while accessing %1.",           // lockViolation
    "The disk ran out of space while accessing %1.",           // diskFull
    "An attempt was made to read past the end of %1.",         // endOfFile
};
// This compares only the number of texts. Their order must follow the cause values as well, since
// FileErrorText uses one index for both tables; a text in the wrong place would still compile.
static_assert(sizeof kEnglishFileErrors / sizeof kEnglishFileErrors[0] ==
                  sizeof kFileErrorTexts / sizeof kFileErrorTexts[0],
              "one English text for each cause");

// The C library's own words, which stay English whatever the locale.
std::string SystemReason(int error) {
    // strerrordesc_np gives null for a number it does not know; the number itself is then shown,
    // as in "error 9999".
    const char* reason = strerrordesc_np(error);
    return reason != nullptr ? reason : "error " + std::to_string(error);
}

// The text must contain "%1": without it find gives npos and replace throws. Only the first "%1"
// is replaced, so a path that itself contains "%1" comes through unchanged.
std::string WithPath(const char* text, const std::string& path) {
    std::string with = text;
    with.replace(with.find("%1"), 2, path);
    return with;
}

}  // namespace

std::string ResultInTreeText() {
    return BilingualText{QM_TEXT_RESULT_REFUSAL, "A directory inside the watched tree cannot be chosen"}.Local();
}

std::string TargetHoldsResultText() {
    return BilingualText{QM_TEXT_TARGET_REFUSAL, "The watched tree contains the result directory"}.Local();
}

// inTree leaves the switch and shares the text used when such a directory is chosen, so both
// places say the same.
std::string ResultRefusalText(PassOutcome::Refusal refusal) {
    switch (refusal) {
    case PassOutcome::throughLink:
        return BilingualText{"Resultディレクトリのパスに 後から作られたリンクはたどりません",
                             "The result directory's path leads through a link made after it was chosen: "
                             "the link is not followed"}
            .Local();
    case PassOutcome::inTree:
        break;
    }
    return ResultInTreeText();
}

std::string TargetRefusalText() {
    return BilingualText{"監視ディレクトリのパスに 後から作られたリンクはたどりません",
                         "The watched directory's path leads through a link made after it was chosen: "
                         "the link is not followed"}
        .Local();
}

// For the path a.txt and ENOENT, a fileNotFound cause gives "'a.txt' was not found." and then
// "'a.txt' was not found (No such file or directory)." The reason goes in before the last
// character, so each English template must end in a full stop. An error of 0 or less gets no
// reason.
std::string FileErrorText(int error, const std::string& path) {
    const auto cause = static_cast<size_t>(CauseOf(error));
    if (IsJapanese()) return WithPath(kFileErrorTexts[cause], path.empty() ? std::string(kUntitledFileName) : path);
    std::string text =
        WithPath(kEnglishFileErrors[cause], path.empty() ? std::string("an unnamed file") : "'" + path + "'");
    // Templates that begin with "%1" would start with "an unnamed file" in lower case. A real path
    // starts with a quote mark here, so its own letters are never changed.
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The system's own reason is what a Linux user can act on.
    if (error > 0) text.insert(text.size() - 1, " (" + SystemReason(error) + ")");
    return text;
}

std::string MemoryText() { return IsJapanese() ? kMemoryText : "Out of memory."; }

// A memory error is answered first, since its text uses neither the path nor the error number.
std::string PassErrorText(const PassError& error) {
    if (error.kind == PassError::memory) return MemoryText();
    return FileErrorText(error.error, error.path);
}

// With wholeTree true, parts is not looked at. Otherwise it must hold at least one part, or the
// sentence names no place. Parts /a of type nfs and /b of type fuse, at 5 seconds, give "The
// system does not report every change on '/a' (nfs) and '/b' (fuse), so they are checked every 5
// seconds."
std::string PollingText(const std::vector<BlindPart>& parts, int seconds, bool wholeTree) {
    // Only the Japanese texts use the bare number; the English ones go through Every, which turns
    // 1 into "every second".
    const std::string count = std::to_string(seconds);
    if (wholeTree) {
        if (IsJapanese()) return "ｼｽﾃﾑが知らせる変更のほかに 監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を " + count + " 秒ごとに調べます。";
        return "The whole tree is checked every " + Every(seconds) + ", besides the changes the system reports.";
    }
    // Each path whole and set apart, so that one with a space or a comma in
    // it still reads as one path.
    std::string where;
    // The separator goes before every part but the first. In English the last one gets " and ", so
    // three parts read "'a' (x), 'b' (y) and 'c' (z)".
    for (size_t i = 0; i < parts.size(); ++i) {
        if (IsJapanese()) {
            if (i > 0) where += "、";
            where += parts[i].path + " (" + parts[i].type + ")";
        } else {
            if (i > 0) where += i + 1 == parts.size() ? " and " : ", ";
            where += "'" + parts[i].path + "' (" + parts[i].type + ")";
        }
    }
    if (IsJapanese())
        return where + " は変更がすべては通知されないﾌｧｲﾙ ｼｽﾃﾑにあるため " + count + " 秒ごとに調べます。";
    return "The system does not report every change on " + where +
           (parts.size() == 1 ? ", so it is" : ", so they are") + " checked every " + Every(seconds) + ".";
}

std::string LimitText(WatchLimit limit, int error, int seconds) {
    return LimitText(limit, error, seconds, InotifySettingOf(limit));
}

// The message is built from pieces shared by its endings: what goes unseen, how often the tree is
// looked at, and, for a reached limit, which setting to raise. An error other than the limit's own
// returns early and names no setting.
std::string LimitText(WatchLimit limit, int error, int seconds, const InotifySetting& setting) {
    const bool instances = limit == WatchLimit::instances;
    const bool japanese = IsJapanese();
    // Each form brings its own joint to the text before it, a space in Japanese and a comma in
    // English, so it can follow unseen directly.
    const std::string every = japanese ? " 監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を " + std::to_string(seconds) + " 秒ごとに調べます。"
                                       : ", so the whole tree is looked at every " + Every(seconds) + ".";
    const char* unseen = instances ? (japanese ? "変更が通知されないため" : "No change is reported")
                                   : (japanese ? "一部のﾃﾞｨﾚｸﾄﾘの変更が通知されないため"
                                               : "Changes in some directories are not reported");
    // Anything but the limit itself (the kernel's memory, the system's
    // open files) is said with the system's reason: no setting helps.
    if (error != 0 && error != (instances ? EMFILE : ENOSPC)) {
        if (japanese)
            return std::string(instances ? "inotify のｲﾝｽﾀﾝｽを作れません。" : "inotify の監視を追加できません。") +
                   unseen + every;
        return std::string(instances ? "No inotify instance could be made (" : "No inotify watch could be added (") +
               SystemReason(error) + "). " + unseen + every;
    }
    // A negative value means that none is known, and it is left out: "NAME = 128 (FILE)" becomes
    // "NAME (FILE)".
    auto named = [](const char* name, const char* file, long value) {
        return std::string(name) + (value >= 0 ? " = " + std::to_string(value) : std::string()) + " (" + file + ")";
    };
    std::string where = named(setting.name, setting.file, setting.value);
    const char* raise = setting.name;
    // A namespace value of 0 or more adds the second setting to the text and makes it the one to
    // raise; the first is still shown with its value. A negative one leaves the advice on the
    // first setting.
    if (setting.namespaceValue >= 0) {
        where += std::string(japanese ? "、このﾕｰｻﾞｰ名前空間では " : ", and in this user namespace ") +
                 named(setting.namespaceName, setting.namespaceFile, setting.namespaceValue);
        raise = setting.namespaceName;
    }
    // Both languages give the same facts in the same order: the limit reached, the settings, what
    // goes unseen, the interval, and the setting to raise. A change to one should be made in the
    // other.
    if (japanese)
        return std::string(instances ? "このﾕｰｻﾞｰの inotify のｲﾝｽﾀﾝｽ数が上限に達しました: "
                                     : "このﾕｰｻﾞｰの inotify の監視数が上限に達しました: ") +
               where + "。" + unseen + every + (instances ? "ﾂﾘｰを監視するには " : "すべてのﾃﾞｨﾚｸﾄﾘを監視するには ") +
               raise + " を増やしてください。";
    return std::string(instances ? "The inotify instance limit for this user is reached: "
                                 : "The inotify watch limit for this user is reached: ") +
           where + ". " + unseen + every + " Raise " + raise +
           (instances ? " to watch the tree." : " to watch every directory.");
}
