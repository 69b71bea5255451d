// What kind of trouble a system error number tells, as the programs' file
// error texts tell them apart.
#pragma once

enum class ErrorCause {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
};

ErrorCause CauseOf(int error);
