// Small helpers of the process tests: file times to the nanosecond, the
// result directory's content, and the form of a pass line.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempTree.h"

namespace fixture {

inline void SetWriteTime(const std::string& path, int64_t seconds, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + path);
}

// Writes a file and gives it a last-write time.
inline void WriteFileAt(const std::string& path, const std::string& content, int64_t seconds, long nanoseconds = 0) {
    WriteFile(path, content);
    SetWriteTime(path, seconds, nanoseconds);
}

inline std::vector<std::string> SortedNames(const std::string& directory) {
    std::vector<std::string> names = ListNames(directory);
    std::sort(names.begin(), names.end());
    return names;
}

inline int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// A second later than every second up to now: what is written from then on
// is later than a reference time taken before.
inline bool WaitForNextSecond(int64_t after) {
    return WaitUntil([&] { return Now() > after; },
                     [] {
                         struct timespec t = {0, 5000000};
                         nanosleep(&t, nullptr);
                     });
}

// "2026-12-16 09:31:02 copied 3 files, 12345 bytes", with the files a newer
// one of their name kept out and those that could not be read when there
// are any, and ", stopped" after a stop.
inline bool IsPassLine(const std::string& line) {
    static const std::regex form(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d copied \d+ files?, \d+ bytes?)"
        R"((, \d+ not collected: (a newer file has the same name|newer files have the same names))?)"
        R"((, \d+ not collected: (it|they) could not be read)?(, stopped)?)");
    return std::regex_match(line, form);
}

// "Watching 'TARGET': files written since TIME are copied into 'RESULT'".
inline bool IsWatchingLine(const std::string& line, const std::string& target, const std::string& result) {
    static const std::regex form(
        R"(Watching '(.*)': files written since \d{4}-\d\d-\d\d \d\d:\d\d:\d\d are copied into '(.*)')");
    std::smatch match;
    return std::regex_match(line, match, form) && match[1] == target && match[2] == result;
}

// "Stopped after 2 passes: copied 3 files, 12 bytes in all", with the files
// not collected when there are any.
inline bool IsTotalsLine(const std::string& line) {
    static const std::regex form(
        R"(Stopped after \d+ pass(es)?: copied \d+ files?, \d+ bytes? in all(, \d+ not collected)?)");
    return std::regex_match(line, form);
}

// The JST-9 clock reading of a moment, as --since takes it.
inline std::string JapanClock(int64_t seconds, const char* format = "%Y-%m-%d %H:%M:%S") {
    time_t shifted = static_cast<time_t>(seconds + 9 * 3600);
    struct tm fields;
    gmtime_r(&shifted, &fields);
    char text[64];
    strftime(text, sizeof text, format, &fields);
    return text;
}

}  // namespace fixture
