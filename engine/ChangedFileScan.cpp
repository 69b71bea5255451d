#include "CFileFind.h"
#include "WatchEngine.h"

void CWatchEngine::FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) {
    CFileFind finder;
    if (!finder.FindFile(directory + AFX_PATH_SEPARATOR "*.*")) return;
    bool more;
    do {
        more = finder.FindNextFile();
        if (finder.IsDots()) continue;
        if (finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY)) {
            FindChangedFiles(finder.GetFilePath(), since, list);
            continue;
        }
        CTime written;
        if (finder.GetLastWriteTime(written) && since < written) list.AddTail(finder.GetFilePath());
    } while (more);
}
