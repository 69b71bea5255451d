#include "WatchTexts.h"

#include <cstring>
#include <string>

#include "AppTexts.h"
#include "ErrorCause.h"
#include "FileErrorTexts.h"
#include "Language.h"
#include "WatchTiming.h"

namespace {

bool IsJapanese() { return ProgramLanguage() == Language::japanese; }

std::string Every(int seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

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
static_assert(sizeof kEnglishFileErrors / sizeof kEnglishFileErrors[0] ==
                  sizeof kFileErrorTexts / sizeof kFileErrorTexts[0],
              "one English text for each cause");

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

std::string FileErrorText(int error, const std::string& path) {
    const auto cause = static_cast<size_t>(CauseOf(error));
    if (IsJapanese()) return WithPath(kFileErrorTexts[cause], path.empty() ? std::string(kUntitledFileName) : path);
    std::string text =
        WithPath(kEnglishFileErrors[cause], path.empty() ? std::string("an unnamed file") : "'" + path + "'");
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The system's own reason is what a Linux user can act on.
    if (error > 0) text.insert(text.size() - 1, std::string(" (") + std::strerror(error) + ")");
    return text;
}

std::string MemoryText() { return IsJapanese() ? kMemoryText : "Out of memory."; }

std::string PassErrorText(const PassError& error) {
    if (error.kind == PassError::memory) return MemoryText();
    return FileErrorText(error.error, error.path);
}

std::string PollingText(const std::vector<BlindPart>& parts, int seconds, bool wholeTree) {
    const std::string count = std::to_string(seconds);
    if (wholeTree) {
        if (IsJapanese()) return "監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を " + count + " 秒ごとに調べます";
        return "the whole tree is passed over every " + Every(seconds) + ", besides the changes the system reports";
    }
    std::string where;
    for (const BlindPart& part : parts) {
        if (!where.empty()) where += ", ";
        where += part.path + " (" + part.type + ")";
    }
    if (IsJapanese()) return where + " は変更が通知されないﾌｧｲﾙ ｼｽﾃﾑのため " + count + " 秒ごとに調べます";
    return "the system does not report every change on " + where +
           (parts.size() == 1 ? ", so it is" : ", so they are") + " passed over every " + Every(seconds);
}

std::string LimitText(WatchLimit limit, int error) {
    const bool instances = limit == WatchLimit::instances;
    const char* setting = instances ? "fs.inotify.max_user_instances" : "fs.inotify.max_user_watches";
    const std::string cause = error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
    if (IsJapanese()) {
        const char* what = instances ? "inotify のｲﾝｽﾀﾝｽが足りない" : "inotify の監視数が足りない";
        return std::string(what) + cause + "ため 1 秒ごとにすべてを調べます。" + setting + " を増やしてください";
    }
    const auto tickSeconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kTickPeriod).count());
    return std::string(instances ? "no inotify instance is left for this user"
                                 : "inotify has no watch left for this user") +
           cause + (instances ? ", so changes are not seen" : ", so changes in some directories are not seen") +
           " and the whole tree is passed over every " +
           (tickSeconds == 1 ? std::string("second") : Every(tickSeconds)) + "; raise " + setting + " to watch it";
}
