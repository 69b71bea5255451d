/*
 * Words a pass's error: the memory text or the file error's.
 */
#include "Pass.h"

#include "PassTexts.h"

CString PassError::GetErrorMessage() const {
    if (kind == memory) return MemoryText();
    return FileErrorText(nCause, lOsError, strPath);
}
