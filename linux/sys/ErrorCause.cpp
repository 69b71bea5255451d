/*
 * Sorts system error numbers into coarser groups, with functions that keep no state and leave
 * errno alone, so each answer depends on the number passed in. The groupings serve different
 * questions and need not agree: ENOTDIR is badPath to CauseOf but gone to KindOfOpenFailure, and
 * EROFS is accessDenied to the one but other to the other.
 */
#include "ErrorCause.h"

#include <cerrno>

ErrorCause CauseOf(int error) {
    switch (error) {
    case 0:
        return ErrorCause::none;
    case ENOENT:
        return ErrorCause::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return ErrorCause::badPath;
    case EMFILE:
    case ENFILE:
        return ErrorCause::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorCause::accessDenied;
    case EBADF:
        return ErrorCause::invalidFile;
    case EBUSY:
    case ETXTBSY:
        return ErrorCause::sharingViolation;
    case EDEADLK:
    case ENOLCK:
        return ErrorCause::lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorCause::diskFull;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ESTALE:
        return ErrorCause::hardIO;
    case EOVERFLOW:
    case ESPIPE:
        return ErrorCause::badSeek;
    default:
        return ErrorCause::generic;
    }
}

OpenFailure KindOfOpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return OpenFailure::gone;
    case EACCES:
    case EPERM:
        return OpenFailure::refused;
    default:
        return OpenFailure::other;
    }
}

bool IsResourceShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS; }

// These are the numbers CauseOf turns into diskFull; one added in a single place would make the
// two disagree.
bool IsNoRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }
