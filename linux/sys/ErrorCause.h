// What kind of trouble a system error number tells, as the programs' file
// error texts tell them apart.
#pragma once

#include "FileErrorCauses.h"

// The causes are those the file error texts are numbered by.
using ErrorCause = FileErrorCauses::Cause;

ErrorCause CauseOf(int error);

// What a failure to open or look at something of the tree says of it, as
// the collection rules tell failures apart.
enum class OpenFailure {
    gone,     // nothing of that kind is there any more (deleted, replaced, a link now)
    refused,  // its permissions refuse it: it cannot be read
    other,    // something else went wrong: a shortage, an input error
};
OpenFailure KindOfOpenFailure(int error);

// Whether error says the system ran short of something for the moment
// (descriptors, memory, buffers): neither the file nor its permissions are
// at fault, and a later try may well succeed.
bool IsResourceShortage(int error);

// Whether error says the result had no room for what was written: no
// space, no quota left, or a file larger than the file system takes.
bool IsNoRoomError(int error);
