// A local time that a clock change makes ambiguous (the hour that is passed
// twice when summer time ends) is taken at its earlier moment: as a reference
// time that collects more, never less. A local time that the clock skips
// (the hour lost when summer time begins) names no moment and is refused
// rather than guessed at.
#include "LocalTime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Messages.h"
#include "Nanoseconds.h"

namespace {

struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Reads between minDigits and maxDigits decimal digits at text[pos].
bool ReadNumber(const std::string& text, size_t& pos, int minDigits, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

bool ReadChar(const std::string& text, size_t& pos, char ch) {
    if (pos >= text.size() || text[pos] != ch) return false;
    ++pos;
    return true;
}

bool ReadDate(const std::string& text, size_t& pos, CalendarTime& t) {
    return ReadNumber(text, pos, 4, 4, t.year) && ReadChar(text, pos, '-') && ReadNumber(text, pos, 1, 2, t.month) &&
           ReadChar(text, pos, '-') && ReadNumber(text, pos, 1, 2, t.day);
}

bool ReadClock(const std::string& text, size_t& pos, CalendarTime& t) {
    if (!(ReadNumber(text, pos, 1, 2, t.hour) && ReadChar(text, pos, ':') && ReadNumber(text, pos, 2, 2, t.minute)))
        return false;
    t.second = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        return ReadNumber(text, pos, 2, 2, t.second);
    }
    return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsOnTheCalendar(const CalendarTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 &&
           t.minute <= 59 && t.second <= 59;
}

bool SameClockReading(const struct tm& a, const CalendarTime& t) {
    return a.tm_year == t.year - 1900 && a.tm_mon == t.month - 1 && a.tm_mday == t.day && a.tm_hour == t.hour &&
           a.tm_min == t.minute && a.tm_sec == t.second;
}

// Every moment whose local clock reading is t: none, one, or two around a
// clock change. mktime is asked once as standard and once as summer time,
// and only an answer that reads back as t counts.
std::vector<time_t> MomentsOf(const CalendarTime& t) {
    std::vector<time_t> moments;
    for (int isDst : {0, 1}) {
        struct tm fields = {};
        fields.tm_year = t.year - 1900;
        fields.tm_mon = t.month - 1;
        fields.tm_mday = t.day;
        fields.tm_hour = t.hour;
        fields.tm_min = t.minute;
        fields.tm_sec = t.second;
        fields.tm_isdst = isDst;
        errno = 0;
        time_t moment = mktime(&fields);
        if (moment == static_cast<time_t>(-1) && errno != 0) continue;
        struct tm back;
        if (localtime_r(&moment, &back) != nullptr && SameClockReading(back, t)) moments.push_back(moment);
    }
    return moments;
}

// SecondOf rounds toward the past, so that a moment before 1970 is shown
// as the second it falls in.

// "[-]DIGITS[.DIGITS]" seconds since 1970, to the nanosecond (further digits
// are cut off).
bool ParseSeconds(const std::string& text, int64_t& time) {
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t point = text.find('.');
    const std::string whole = text.substr(start, point == std::string::npos ? std::string::npos : point - start);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (whole.empty() || (point != std::string::npos && fraction.empty())) return false;
    for (const std::string* digits : {&whole, &fraction})
        for (char c : *digits)
            if (c < '0' || c > '9') return false;
    errno = 0;
    const long long seconds = std::strtoll(whole.c_str(), nullptr, 10);
    if (errno == ERANGE || seconds > INT64_MAX / kSecond - 1) return false;
    int64_t nanoseconds = 0;
    for (size_t i = 0; i < 9; ++i) nanoseconds = nanoseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    const int64_t magnitude = static_cast<int64_t>(seconds) * kSecond + nanoseconds;
    time = start == 1 ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool ParseLocalTime(const std::string& when, int64_t now, int64_t& time, std::string& error) {
    const auto invalid = [&](const char* why) { return Fill(why, {{"when", when}}); };
    const char* const kForms =
        Tr("Invalid time '{when}': expected a local time such as 2026-12-16 09:30, "
           "2026-12-16 09:30:15 or 09:30, or @SECONDS[.FRACTION]");
    if (!when.empty() && when[0] == '@') {
        if (ParseSeconds(when.substr(1), time)) return true;
        error = invalid(kForms);
        return false;
    }

    CalendarTime t;
    size_t pos = 0;
    bool parsed;
    if (when.find('-') != std::string::npos) {
        parsed = ReadDate(when, pos, t);
        if (parsed && pos < when.size()) {
            parsed = (when[pos] == ' ' || when[pos] == 'T') && ReadClock(when, ++pos, t);
        }
    } else {
        // A time alone is today's, as the local calendar has it now.
        time_t nowSeconds = static_cast<time_t>(SecondOf(now));
        struct tm today;
        parsed = localtime_r(&nowSeconds, &today) != nullptr && ReadClock(when, pos, t);
        if (parsed) {
            t.year = today.tm_year + 1900;
            t.month = today.tm_mon + 1;
            t.day = today.tm_mday;
        }
    }
    if (!parsed || pos != when.size()) {
        error = invalid(kForms);
        return false;
    }
    if (!IsOnTheCalendar(t)) {
        error = invalid(Tr("Invalid time '{when}': there is no such date or time of day"));
        return false;
    }
    std::vector<time_t> moments = MomentsOf(t);
    if (moments.empty()) {
        error = invalid(Tr("Invalid time '{when}': the local clock skips it (a change to summer time)"));
        return false;
    }
    time_t earliest = moments[0];
    for (time_t m : moments)
        if (m < earliest) earliest = m;
    if (earliest > INT64_MAX / kSecond - 1 || earliest < INT64_MIN / kSecond + 1) {
        error = invalid(Tr("Invalid time '{when}': it lies too far from 1970"));
        return false;
    }
    time = static_cast<int64_t>(earliest) * kSecond;
    return true;
}

std::string FormatLocalTime(int64_t time) {
    time_t seconds = static_cast<time_t>(SecondOf(time));
    struct tm fields;
    char text[64];
    if (localtime_r(&seconds, &fields) == nullptr || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields) == 0)
        return "@" + std::to_string(SecondOf(time));
    return text;
}
