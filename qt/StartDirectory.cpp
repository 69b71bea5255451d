/*
 * Tests a directory argument against the file system and returns either its resolved path or a
 * translated refusal. A target must exist and open for reading, while a result may be missing.
 * Both checks end in Resolved, where a failed lookup still refuses the argument.
 */
#include "StartDirectory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#include "PathLookup.h"

namespace {

// text is marked with QT_TRANSLATE_NOOP where it is written, so that lupdate
// finds it there.
QString Tr(const char* text, const std::string& arg) {
    return QCoreApplication::translate("StartDirectory", text)
        .arg(QFile::decodeName(QByteArray(arg.data(), static_cast<qsizetype>(arg.size()))));
}

StartDirectory Refused(const QString& text) { return {std::string(), text}; }

StartDirectory Resolved(const std::string& arg) {
    std::string resolved;
    if (ResolvePath(arg, resolved) != 0)
        return Refused(Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' cannot be read"), arg));
    return {resolved, QString()};
}

}  // namespace

StartDirectory CheckStartTarget(const std::string& arg) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0) {
        // Other failures, such as a parent directory without search permission (EACCES), are told
        // as unreadable, not as missing.
        return Refused(errno == ENOENT ? Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' does not exist"), arg)
                                       : Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' cannot be read"), arg));
    }
    if (!S_ISDIR(st.st_mode)) return Refused(Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' is not a directory"), arg));
    // stat needs no read permission on the directory itself, so only opening it shows whether it
    // can be listed.
    DIR* directory = opendir(arg.c_str());
    if (directory == nullptr) return Refused(Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' cannot be read"), arg));
    closedir(directory);
    return Resolved(arg);
}

StartDirectory CheckStartResult(const std::string& arg) {
    struct stat st;
    // A missing path skips both refusals and goes on to Resolved; a link whose target is missing
    // does too, as stat follows links.
    if (stat(arg.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return Refused(Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' is not a directory"), arg));
    } else if (errno != ENOENT) {
        return Refused(Tr(QT_TRANSLATE_NOOP("StartDirectory", "'%1' cannot be read"), arg));
    }
    return Resolved(arg);
}
