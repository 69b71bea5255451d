/*
 * Turns a system error number into a CFileException cause: CauseOf picks an ErrorCause, and its
 * number is cast straight to the exception's, which holds only while both enumerations agree.
 */
#include "CException.h"
#include "ErrorCause.h"

// A renumbering in either enumeration stops the build here instead of letting errors be reported
// under the wrong cause. Only the pairs listed are compared, so a cause added to both needs its
// own line.
static_assert(static_cast<int>(ErrorCause::none) == CFileException::none &&
                  static_cast<int>(ErrorCause::generic) == CFileException::generic &&
                  static_cast<int>(ErrorCause::fileNotFound) == CFileException::fileNotFound &&
                  static_cast<int>(ErrorCause::badPath) == CFileException::badPath &&
                  static_cast<int>(ErrorCause::tooManyOpenFiles) == CFileException::tooManyOpenFiles &&
                  static_cast<int>(ErrorCause::accessDenied) == CFileException::accessDenied &&
                  static_cast<int>(ErrorCause::invalidFile) == CFileException::invalidFile &&
                  static_cast<int>(ErrorCause::removeCurrentDir) == CFileException::removeCurrentDir &&
                  static_cast<int>(ErrorCause::directoryFull) == CFileException::directoryFull &&
                  static_cast<int>(ErrorCause::badSeek) == CFileException::badSeek &&
                  static_cast<int>(ErrorCause::hardIO) == CFileException::hardIO &&
                  static_cast<int>(ErrorCause::sharingViolation) == CFileException::sharingViolation &&
                  static_cast<int>(ErrorCause::lockViolation) == CFileException::lockViolation &&
                  static_cast<int>(ErrorCause::diskFull) == CFileException::diskFull &&
                  static_cast<int>(ErrorCause::endOfFile) == CFileException::endOfFile,
              "the causes of a system error are the file exception's causes");

// The long is narrowed to int before the lookup; errno values are ints, so they pass unchanged.
int CFileException::OsErrorToException(long lOsError) { return static_cast<int>(CauseOf(static_cast<int>(lOsError))); }
