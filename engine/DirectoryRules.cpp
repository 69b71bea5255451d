// The result directory must not lie inside the watched tree, or every copy
// would signal the watch again. The test is a plain prefix comparison of the
// two paths, made at the moment either of them is chosen.
#include "DirectoryRules.h"

#include "AppTexts.h"
#include "WatchEngine.h"

const char* const RESULT_REFUSAL_MESSAGE = QM_TEXT_RESULT_REFUSAL;
const char* const TARGET_REFUSAL_MESSAGE = QM_TEXT_TARGET_REFUSAL;

bool IsTreeMember(const CString& root, const CString& path) { return path.Left(root.GetLength()) == root; }

bool CWatchEngine::ProposeResultDirectory(const CString& path) {
    if (!m_strTargetPath.IsEmpty() && IsTreeMember(m_strTargetPath, path)) return false;
    m_strResultPath = path;
    m_strResultDirectory = m_strResultPath;
    return true;
}

bool CWatchEngine::ProposeTargetDirectory(const CString& path) {
    if (!m_strResultPath.IsEmpty() && IsTreeMember(path, m_strResultPath)) return false;
    m_strTargetPath = path;
    m_strTargetDirectory = m_strTargetPath;
    if (m_hChange != nullptr) StopWatch();
    StartWatch(m_strTargetPath);
    return true;
}
