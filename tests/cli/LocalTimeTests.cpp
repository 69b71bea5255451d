// The reference time of --since as a person writes it, read in the local
// time zone, and the clock changes that make a local time ambiguous or skip
// it. Zones are given as POSIX TZ rules, which need no zone database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "LocalTime.h"
#include "Nanoseconds.h"

namespace {

constexpr char kJapan[] = "JST-9";
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        if (m_hadZone) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_hadZone)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_old;
};

struct ValidCase {
    const char* zone;
    const char* when;
    int64_t expected;
};

// 2026-12-16 10:30 in Japan, the "now" that a time alone refers to.
const int64_t kNow = (1797381000 + 3600) * kSecond;

class ValidTimes : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidTimes, NameTheirMomentToTheNanosecond) {
    ScopedTimeZone zone(GetParam().zone);
    int64_t time = 0;
    std::string error;
    ASSERT_TRUE(ParseLocalTime(GetParam().when, kNow, time, error)) << error;
    EXPECT_EQ(time, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, ValidTimes,
                         testing::Values(ValidCase{kJapan, "2026-12-16 09:30", 1797381000 * kSecond},
                                         ValidCase{kJapan, "2026-12-16 09:30:15", 1797381015 * kSecond},
                                         ValidCase{kJapan, "2026-12-16T09:30:15", 1797381015 * kSecond},
                                         ValidCase{kJapan, "2026-12-16 9:30", 1797381000 * kSecond},
                                         ValidCase{kJapan, "2026-12-16", 1797346800 * kSecond},        // midnight
                                         ValidCase{kJapan, "2024-02-29 00:00", 1709132400 * kSecond},  // a leap day
                                         ValidCase{kJapan, "1970-01-01 00:00", -32400 * kSecond},  // before 1970 in UTC
                                         ValidCase{kJapan, "09:30", 1797381000 * kSecond},         // today
                                         ValidCase{kJapan, "@0", 0 * kSecond}, ValidCase{kJapan, "@-5", -5 * kSecond},
                                         ValidCase{kJapan, "@1797381000", 1797381000 * kSecond},
                                         ValidCase{kJapan, "@1797381000.5", 1797381000 * kSecond + 500000000},
                                         ValidCase{kJapan, "@1797381000.000000001", 1797381000 * kSecond + 1},
                                         ValidCase{kJapan, "@1.1234567899", kSecond + 123456789},  // to the nanosecond
                                         ValidCase{kJapan, "@-1.5", -kSecond - 500000000},
                                         ValidCase{kCentralEurope, "2026-07-01 12:00",
                                                   1782900000 * kSecond},  // summer time
                                         // 02:30 comes twice when summer time ends; the earlier one
                                         // collects more.
                                         ValidCase{kCentralEurope, "2026-10-25 02:30", 1792888200 * kSecond}));

class InvalidTimes : public testing::TestWithParam<const char*> {};

TEST_P(InvalidTimes, AreRefusedWithTheTextInTheReason) {
    ScopedTimeZone zone(kCentralEurope);
    int64_t time = 12345;
    std::string error;
    EXPECT_FALSE(ParseLocalTime(GetParam(), kNow, time, error));
    EXPECT_NE(error.find(std::string("'") + GetParam() + "'"), std::string::npos) << error;
    EXPECT_EQ(time, 12345);
}

INSTANTIATE_TEST_SUITE_P(Forms, InvalidTimes,
                         testing::Values("", "yesterday", "26-12-16 09:30", "2026-13-01 00:00", "2026-02-29 00:00",
                                         "2026-04-31", "2026-12-16 24:00", "2026-12-16 09:60", "2026-12-16 09:30:60",
                                         "2026-12-16 09:3", "2026-12-16  09:30", "2026-12-16 09:30:00x",
                                         "2026-12-16 09:30 ", "9", "@", "@12a", "@+5", "@99999999999999999999", "@1.",
                                         "@.5", "@1.5x", "@1.-5", "@9223372037", "9999-01-01 00:00",
                                         // the hour the clock skips when summer time begins
                                         "2026-03-29 02:30"));

TEST(LocalTimeFormat, ReadsBackAsTheSameSecond) {
    ScopedTimeZone zone(kCentralEurope);
    EXPECT_EQ(FormatLocalTime(1782900000 * kSecond), "2026-07-01 12:00:00");
    // The fraction of a second is not shown.
    EXPECT_EQ(FormatLocalTime(1782900000 * kSecond + 999999999), "2026-07-01 12:00:00");
    int64_t back = 0;
    std::string error;
    ASSERT_TRUE(ParseLocalTime(FormatLocalTime(1782900007 * kSecond), kNow, back, error)) << error;
    EXPECT_EQ(back, 1782900007 * kSecond);
}

}  // namespace
