// Which reparse points are links. A reparse point is any entry that a file
// system filter handles in its own way; only the name surrogates among them
// (symbolic links, junctions, volume mount points) stand for another place.
// The others are real files and directories that a driver keeps in a form of
// its own: placeholders of sync clients, deduplicated or projected folders.
// Their content is the tree's own and must be walked and copied.
//
// The tag 0 is reserved and never valid, so a reparse point that carries it
// is no filter's placeholder either: it is taken for a name surrogate. Wine
// reports a Unix symbolic link to a directory that way.
#pragma once

#include "AfxTypes.h"

inline bool IsNameSurrogateLink(DWORD dwFileAttributes, DWORD dwReparseTag) {
    return (dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (dwReparseTag == IO_REPARSE_TAG_RESERVED_ZERO || IsReparseTagNameSurrogate(dwReparseTag));
}
