// Which reparse points are links. A reparse point is any entry that a file
// system filter handles in its own way; only the name surrogates among them
// (symbolic links, junctions, volume mount points) stand for another place.
// The others are real files and directories that a driver keeps in a form of
// its own: placeholders of sync clients, deduplicated or projected folders.
// Their content is the tree's own and must be walked and copied.
#pragma once

#include "AfxTypes.h"

inline bool IsNameSurrogateLink(DWORD dwFileAttributes, DWORD dwReparseTag) {
    return (dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(dwReparseTag);
}
