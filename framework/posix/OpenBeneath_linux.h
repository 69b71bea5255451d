// Opening a path below a directory held by descriptor, with no symbolic
// link followed anywhere on the way (the last component included) and no way
// above the directory: what keeps a pass inside the tree it was given when
// the tree changes under it.
#pragma once

// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it
// (5.6 and later, and no filter that denies it); elsewhere the path is
// walked one directory at a time, each opened with O_NOFOLLOW. flags are
// open(2)'s; O_NOFOLLOW and O_CLOEXEC are added. A descriptor, or -1 with
// errno (ELOOP for a link on the way, EXDEV for a path that would leave the
// directory).
int OpenBeneath(int directory, const char* relative, int flags);
