// The causes a file error is told by, numbered in the order of their texts
// (FileErrorTexts.h). The Windows program's file exception and the Linux
// programs' error causes are both this list.
#pragma once

struct FileErrorCauses {
    enum Cause {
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
};
