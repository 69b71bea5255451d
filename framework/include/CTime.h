// A point in time as whole seconds since 1970-01-01 00:00 UTC. The count is
// 64 bits wide, so files written from 2038 on still compare as later; times
// before 1970 are negative and so never later than a present-day time.
#pragma once

#include <cstdint>

class CTime {
public:
    CTime() = default;
    explicit CTime(int64_t nTime) : m_time(nTime) {}

    static CTime GetCurrentTime();
    int64_t GetTime() const { return m_time; }

    friend bool operator<(const CTime& a, const CTime& b) { return a.m_time < b.m_time; }
    friend bool operator>(const CTime& a, const CTime& b) { return a.m_time > b.m_time; }
    friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }
    friend bool operator!=(const CTime& a, const CTime& b) { return a.m_time != b.m_time; }

private:
    int64_t m_time = 0;
};
