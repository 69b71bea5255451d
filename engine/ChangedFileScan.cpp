// The scan: every file of the tree whose last-write time is later than the
// reference time, depth first in the order the platform enumerates.
//
// Links are passed over, to files and to directories alike. A link may name
// a place outside the tree, so following one would copy content from
// elsewhere; it may name one of its own ancestors, so a walk through links
// could go round for ever; and the change notification does not watch
// through links, so what the scan found there would be collected only by
// chance.
#include "CFileFind.h"
#include "WatchEngine.h"

void CWatchEngine::FindChangedFiles(const CString& directory, const CTime& since, CStringList& list) {
    CFileFind finder;
    if (!finder.FindFile(directory + AFX_PATH_SEPARATOR "*.*")) return;
    bool more;
    do {
        more = finder.FindNextFile();
        if (finder.IsDots() || finder.IsLink()) continue;
        if (finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY)) {
            FindChangedFiles(finder.GetFilePath(), since, list);
            continue;
        }
        CTime written;
        if (finder.GetLastWriteTime(written) && since < written) list.AddTail(finder.GetFilePath());
    } while (more);
}
