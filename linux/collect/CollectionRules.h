// The rules of what the Linux programs collect and how a copy looks, each
// in one place.
#pragma once

#include <cstdint>
#include <string>

#include "FileState.h"

// Whether a file last written at modified (nanoseconds since 1970) counts
// for a reference time since: its last write is at or after that instant.
// The reference is taken from the clock that stamps file times, so a write
// made after it is never stamped earlier.
bool IsWrittenSince(int64_t modified, int64_t since);

// Whether, of two files of one name, a is collected rather than b: the one
// with the later last write; on equal times the later path in byte order,
// so that no outcome depends on how a file system orders its listings.
bool IsPreferred(const FileState& a, const std::string& aRelative, const FileState& b, const std::string& bRelative);

// The permission bits of a copy of a file with sourceMode: the source's
// permission bits less the umask, with read and write for its owner always
// added (a copy is never read-only); never a set-user-ID, set-group-ID or
// sticky bit.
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
