#include "Pass.h"

#include "CException.h"

CString PassError::GetErrorMessage() const {
    if (kind == memory) return CMemoryException().GetErrorMessage();
    return CFileException(nCause, lOsError, strPath).GetErrorMessage();
}
