// The copy half of a pass: each listed file is read whole into one buffer of
// its exact size and closed before its copy is opened, so the pass never
// holds two files and a file that is its own destination keeps its content.
// The buffer's memory is one block kept for the whole pass (CCopyBuffer):
// taking fresh memory for every file made each file pay a page fault per
// page, which dominated the copy of large files.
#include "CCopyBuffer.h"
#include "CException.h"
#include "CFile.h"
#include "WatchEngine.h"

void CWatchEngine::CopyChangedFiles(const CString& target, const CString& result, const CTime& since,
                                    CCopyProgress* pProgress) {
    CStringList changed(10);
    changed.RemoveAll();
    FindChangedFiles(target, since, changed);
    if (pProgress) pProgress->OnListed(changed.GetCount());

    CFile file;
    CCopyBuffer memory;
    for (POSITION pos = changed.GetHeadPosition(); pos != nullptr;) {
        const CString& source = changed.GetNext(pos);
        if (pProgress) {
            if (pProgress->IsStopRequested()) return;
            pProgress->OnFileStarted(source);
        }
        if (!file.Open(source, CFile::modeRead)) continue;
        uint32_t length = file.GetLength();
        if (length == 0) {
            file.Close();
            continue;
        }
        char* buffer = memory.GetBuffer(length);
        unsigned int nRead = file.Read(buffer, length);
        CString name = file.GetFileName();
        file.Close();

        CString destination = result + AFX_PATH_SEPARATOR + name;
        if (!file.Open(destination, CFile::modeCreate | CFile::modeWrite)) continue;
        try {
            file.Write(buffer, nRead);
            file.Close();
        } catch (const CFileException&) {
            // A truncated copy would look complete; the next whole pass
            // writes it again.
            file.Abort();
            CFile::Remove(destination);
            throw;
        }
        if (pProgress) pProgress->OnFileCopied(name, nRead);
    }
}
