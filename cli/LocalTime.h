// The reference time as a person writes it on a command line, and the time
// of a pass as the command prints it, both in the local time zone.
#pragma once

#include <string>

#include "CTime.h"

// Reads WHEN: "2026-12-16 09:30", with seconds ("09:30:15") or a 'T' in
// place of the space; a date alone (midnight); a time alone (today, as of
// now); or "@SECONDS" since 1970. False with a reason in error when WHEN is
// none of these or names no moment of local time.
bool ParseLocalTime(const std::string& when, const CTime& now, CTime& time, std::string& error);

// "2026-12-16 09:30:15" in local time; "@SECONDS" for a time the calendar
// functions cannot hold.
std::string FormatLocalTime(const CTime& time);
