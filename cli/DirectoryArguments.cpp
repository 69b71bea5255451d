// TARGET and RESULT as the command is given them: relative names, links and
// dots are resolved into one absolute spelling, which the messages show (made
// printable where they are printed) and the watch holds. Whether RESULT lies
// in TARGET's tree is the watch's own rule, decided by what the directories
// are, not by this spelling.
#include "DirectoryArguments.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "CollectTexts.h"
#include "Messages.h"
#include "PathLookup.h"

bool ResolvePath(const std::string& path, std::string& resolved, std::string& error) {
    if (const int lookupError = ::ResolvePath(path, resolved)) {
        error = PathErrorText(path, lookupError);
        return false;
    }
    return true;
}

bool ResolveTarget(const std::string& target, std::string& resolved, std::string& error) {
    if (!IsExistingDirectory(target, error)) return false;
    // A tree that cannot be read would be watched and scanned as empty, so
    // nothing would ever be collected, without a word.
    DIR* directory = opendir(target.c_str());
    if (directory == nullptr) {
        error = PathErrorText(target, errno);
        return false;
    }
    closedir(directory);
    return ResolvePath(target, resolved, error);
}

bool ResolveResult(const std::string& result, std::string& resolved, std::string& error) {
    struct stat st;
    if (stat(result.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = PathErrorText(result, ENOTDIR);
            return false;
        }
    } else if (errno != ENOENT) {
        error = PathErrorText(result, errno);
        return false;
    }
    return ResolvePath(result, resolved, error);
}

bool IsExistingDirectory(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = PathErrorText(path, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = PathErrorText(path, ENOTDIR);
        return false;
    }
    return true;
}

bool IsExistingResultForOnce(const std::string& result, std::string& error) {
    struct stat st;
    if (stat(result.c_str(), &st) != 0 && errno == ENOENT) {
        error = Fill(Tr("RESULT '{result}', the result directory, does not exist: --once copies into a directory "
                        "that exists and waits for none (a watch without --once waits for it)"),
                     {{"result", result}});
        return false;
    }
    return IsExistingDirectory(result, error);
}
