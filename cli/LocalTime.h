// The reference time as a person writes it on a command line, and the time
// of a pass as the command prints it, both in the local time zone.
#pragma once

#include <cstdint>
#include <string>

// Times are nanoseconds since 1970.

// Reads WHEN: "2026-12-16 09:30", with seconds ("09:30:15") or a 'T' in
// place of the space; a date alone (midnight); a time alone (today, as of
// now); or "@SECONDS[.FRACTION]" since 1970. A time of day means its very
// start: 09:30 is 09:30:00.000000000. False with a reason in error when
// WHEN is none of these or names no moment of local time.
bool ParseLocalTime(const std::string& when, int64_t now, int64_t& time, std::string& error);

// "2026-12-16 09:30:15" in local time, the fraction of its second left out;
// "@SECONDS" for a time the calendar functions cannot hold.
std::string FormatLocalTime(int64_t time);
