// The copy half of a pass: each listed file is read whole into one buffer of
// its exact size and closed before its copy is opened, so the pass never
// holds two files and a file that is its own destination keeps its content.
// The buffer's memory is one block kept for the whole pass (CCopyBuffer):
// taking fresh memory for every file made each file pay a page fault per
// page, which dominated the copy of large files.
//
// Sources are opened below the target (CTreeRoot). On POSIX that open starts
// at the held target and follows no link, so that a directory swapped for a
// link between the scan and the copy cannot lead the pass to copy a file from
// outside the tree; on Windows it only checks that the path begins with the
// target's.
#include "CCopyBuffer.h"
#include "CException.h"
#include "CFile.h"
#include "CTreeRoot.h"
#include "WatchEngine.h"

namespace {

// A copy whose write failed has been cut already; left in place it would
// look complete, so it is removed and the next whole pass writes it again.
// Not when it is the very file that was read, though: a result directory
// inside the tree under another spelling makes a file its own destination,
// and removing it would delete the user's only copy. When either identity is
// unknown, the file stays.
void DiscardFailedCopy(CFile& file, const CString& destination, bool bSourceKnown, const CFileIdentity& source) {
    CFileIdentity written;
    const bool bWrittenKnown = file.IsOpen() ? file.GetIdentity(written) : CFile::GetIdentity(destination, written);
    file.Abort();
    if (bSourceKnown && bWrittenKnown && written != source) CFile::Remove(destination);
}

}  // namespace

void CWatchEngine::CopyChangedFiles(const CString& target, const CString& result, const CTime& since,
                                    CCopyProgress* pProgress) {
    CStringList changed(10);
    changed.RemoveAll();
    FindChangedFiles(target, since, changed);
    if (pProgress) pProgress->OnListed(changed.GetCount());

    CTreeRoot tree;
    tree.Open(target);  // a target that is gone lets every open below fail
    CFile file;
    CCopyBuffer memory;
    for (POSITION pos = changed.GetHeadPosition(); pos != nullptr;) {
        const CString& source = changed.GetNext(pos);
        if (pProgress) {
            if (pProgress->IsStopRequested()) return;
            pProgress->OnFileStarted(source);
        }
        if (!file.OpenBelow(tree, source)) continue;
        CFileIdentity read;
        const bool bReadKnown = file.GetIdentity(read);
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
            DiscardFailedCopy(file, destination, bReadKnown, read);
            throw;
        }
        if (pProgress) pProgress->OnFileCopied(name, nRead);
    }
}
