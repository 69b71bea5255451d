// --json: what the command tells a script, as one JSON object a line on
// standard output, in place of the lines a person reads. Each object has an
// "event" and the fields of that event; the names are stable:
//   watching  target, result, since     the watch is armed (--once: begins)
//   copied    name, source, bytes       a copy was put in place
//   not-kept  name, source, kept        a newer file of the name is collected
//   error     kind, path, reason[, errno]
//   pass      time, copied, bytes, not_collected, errors, stopped
//   stopped   passes, copied, bytes, not_collected
// Times are RFC 3339 local times to the nanosecond ("since" is the
// reference time). A path or name that is not valid UTF-8 is given with
// U+FFFD for each byte that cannot be read as UTF-8, and beside it the same
// key with "_base64" holds its bytes exactly.
#pragma once

#include <cstdint>
#include <string>

#include "Output.h"
#include "Pass.h"
#include "SingleThreadWatch.h"

class JsonLines {
public:
    explicit JsonLines(Output& out) : m_out(out) {}

    void Watching(const std::string& target, const std::string& result, int64_t since);
    void Copied(const std::string& source, const std::string& name, uint64_t bytes);
    void NotKept(const std::string& kept, const std::string& notKept);
    // kind: "file" (a file that could not be collected), "unreadable" (one
    // passed over for the next newest of its name), "memory", "refused" (the
    // pass put nothing into RESULT), "other". path may be empty for none;
    // error, the system's error number or 0; reason, the line standard error
    // has for it.
    void Error(const char* kind, const std::string& path, int error, const std::string& reason);
    void Pass(int64_t time, const PassOutcome& outcome);
    void Stopped(const RunTotals& totals);

private:
    class Object;
    void Put(const Object& object);

    Output& m_out;
};

// "2026-12-16T09:30:00.000000000+09:00", the moment time (nanoseconds since
// 1970) in local time.
std::string Rfc3339LocalTime(int64_t time);
