// The rules of what the Linux programs collect and how a copy looks, each
// in one place.
#pragma once

#include <cstdint>

// Whether a file last written at modified (nanoseconds since 1970) counts
// for a reference time since: its last write lies later than since, in
// whole seconds.
bool IsWrittenSince(int64_t modified, int64_t since);

// The permission bits of a copy of a file with sourceMode: read and write
// for its owner always (a copy is not read-only, as no attribute is carried
// over), read and write for group and others only where the source grants
// them and the umask lets them, never execute or a special bit.
unsigned int CopyMode(unsigned int sourceMode, unsigned int umask);

// Whether a copy made from a source whose change time was changed, with the
// file system's clock at startedAt before the source was opened, shows the
// source as it stands: a change made after startedAt gets a later change
// time. Not so where file times keep whole seconds only (a change time with
// no fraction says so, or is a rare chance): there the change must lie two
// seconds back, the coarsest times in use. Kernels before 6.13 stamp
// changes from a clock that moves in ticks of a few milliseconds, so a
// change in the same tick as startedAt is not settled either.
bool IsSettledBefore(int64_t changed, int64_t startedAt);
