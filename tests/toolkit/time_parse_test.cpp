// Instants to text and back: dates far from 1970, before it, and texts that
// must be refused rather than guessed at.

#include "toolkit/time_parse.h"

#include <gtest/gtest.h>

#include "rec2txt/iso_time.h"

namespace {

using rec2txt::isoTime;
using toolkit::parseTimeText;

TEST(IsoTime, WritesUtcWithMilliseconds) {
    EXPECT_EQ(isoTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoTime(1764583207000), "2025-12-01T10:00:07.000Z");
    // 951782400000 is midnight at the start of 2000-02-29, and 86399999 is the last millisecond of
    // a day.
    EXPECT_EQ(isoTime(951782400000 + 86399999), "2000-02-29T23:59:59.999Z");
    // Instants before 1970 must round down to the earlier second and day; rounding towards zero
    // would land in 1970.
    EXPECT_EQ(isoTime(-1), "1969-12-31T23:59:59.999Z");
    const rec2txt::CivilTime leap = rec2txt::civilTime(951782400000 + 86399999);
    // 31 days of January plus 29 of February.
    EXPECT_EQ(leap.dayOfYear, 60U);
    EXPECT_EQ(rec2txt::unixMsOf(2000, 2, 29, 86399999), 951782400000 + 86399999);
}

// Days of the year as miniSEED and SAC store them: leap days, the last day
// of a leap year, and before 1970.
TEST(IsoTime, GivesTheDayOfTheYear) {
    struct Case {
        std::int64_t t;
        std::int64_t year;
        unsigned dayOfYear, hour, minute, second, milli;
    };
    // The offset 3723004 is 1 h, 2 min, 3 s and 4 ms: 3600000 + 120000 + 3000 + 4. The pair around
    // 1798761600000 checks both sides of a new year, 5 ms before it and exactly on it.
    const Case cases[] = {
        {0, 1970, 1, 0, 0, 0, 0},
        {951782400000 + 86399999, 2000, 60, 23, 59, 59, 999},  // 2000-02-29
        {1798761599995, 2026, 365, 23, 59, 59, 995},
        {1798761600000, 2027, 1, 0, 0, 0, 0},
        {1735603200000 + 3723004, 2024, 366, 1, 2, 3, 4},  // 2024-12-31
        {-1, 1969, 365, 23, 59, 59, 999},
    };
    for (const Case& c : cases) {
        const rec2txt::CivilTime civil = rec2txt::civilTime(c.t);
        EXPECT_EQ(civil.year, c.year) << c.t;
        EXPECT_EQ(civil.dayOfYear, c.dayOfYear) << c.t;
        EXPECT_EQ(civil.hour, c.hour) << c.t;
        EXPECT_EQ(civil.minute, c.minute) << c.t;
        EXPECT_EQ(civil.second, c.second) << c.t;
        EXPECT_EQ(civil.milli, c.milli) << c.t;
    }
}

// instant counts milliseconds since 1970 in UTC, ofDay milliseconds since midnight. A row sets one
// of them, or neither when the text must be refused.
struct ParseCase {
    const char* text;
    std::optional<std::int64_t> instant;
    std::optional<std::int64_t> ofDay;
};

class TimeTextParse : public testing::TestWithParam<ParseCase> {};

TEST_P(TimeTextParse, ReadsOrRefuses) {
    const ParseCase& c = GetParam();
    const auto parsed = parseTimeText(c.text);
    if (!c.instant && !c.ofDay) {
        EXPECT_FALSE(parsed) << c.text;
        return;
    }
    ASSERT_TRUE(parsed) << c.text;
    // Both fields are compared as optionals, so a bare time of day must also leave instant empty,
    // and a dated text must leave ofDay empty.
    EXPECT_EQ(parsed->instant, c.instant) << c.text;
    EXPECT_EQ(parsed->ofDay, c.ofDay) << c.text;
}

// An offset is subtracted to reach UTC: +01:00 takes off 3600000 ms, while -0530 adds 19800000. A
// dated text without a zone counts as UTC, and a date alone means its midnight. For a time of day,
// 10:00:07.25 is 36000000 + 7000 + 250 = 36007250. Day 335 of 2025 is 1 December, as 334 days come
// before it. The refused rows include a fourth fraction digit, even in 10:00:07.2501, day 366 of a
// common year, and an offset on a time without a date.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTextParse,
    testing::Values(
        ParseCase{"2025-12-01T10:00:07.000Z", 1764583207000, {}},
        ParseCase{"2025-12-01T10:00:07Z", 1764583207000, {}},
        ParseCase{"2025-12-01T10:00", 1764583200000, {}},
        ParseCase{"2024-02-29T00:00:00.5Z", 1709164800500, {}},
        ParseCase{"10:00:07.25", {}, 36007250}, ParseCase{"23:59", {}, 86340000},
        ParseCase{"2025-02-29T00:00:00Z", {}, {}}, ParseCase{"24:00:00", {}, {}},
        ParseCase{"10:00:07.2501", {}, {}}, ParseCase{"10:00:07.", {}, {}},
        // Offsets turn into UTC.
        ParseCase{"2025-12-01T10:00:07+01:00", 1764583207000 - 3600000, {}},
        ParseCase{"2025-12-01T10:00:07.5-0530", 1764583207500 + 19800000, {}},
        ParseCase{"2025-12-01 10:00+02", 1764583200000 - 7200000, {}},
        ParseCase{"2025-12-01T10:00:07+1:00", {}, {}},
        ParseCase{"2025-12-01T10:00:07+01:00Z", {}, {}}, ParseCase{"10:00:07+01:00", {}, {}},
        // Days of the year, and epoch seconds.
        ParseCase{"2025-335T10:00:07Z", 1764583207000, {}},
        ParseCase{"2024-366T00:00", 1735603200000, {}}, ParseCase{"2025-366T00:00", {}, {}},
        ParseCase{"2025-000T00:00", {}, {}}, ParseCase{"@1764583207", 1764583207000, {}},
        ParseCase{"@1764583207.25", 1764583207250, {}}, ParseCase{"@", {}, {}},
        ParseCase{"@-5", {}, {}}, ParseCase{"@1.2345", {}, {}},
        ParseCase{"2025-12-01", 1764547200000, {}}, ParseCase{"2025-335", 1764547200000, {}},
        ParseCase{"2025-12-01T", {}, {}}, ParseCase{"", {}, {}}, ParseCase{"10", {}, {}}));

}  // namespace
