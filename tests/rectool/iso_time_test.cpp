// Instants to text and back: dates far from 1970, before it, and texts that
// must be refused rather than guessed at.

#include "rectool/iso_time.h"

#include <gtest/gtest.h>

namespace {

using rectool::isoTime;
using rectool::parseTimeText;

TEST(IsoTime, WritesUtcWithMilliseconds) {
    EXPECT_EQ(isoTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoTime(1764583207000), "2025-12-01T10:00:07.000Z");
    // The last millisecond of a leap day in a century year: 2000 is a leap year because 400
    // divides it.
    EXPECT_EQ(isoTime(951782400000 + 86399999), "2000-02-29T23:59:59.999Z");
    // Needs division that rounds down; rounding toward zero would put this instant in 1970.
    EXPECT_EQ(isoTime(-1), "1969-12-31T23:59:59.999Z");
    // 86400000 + 3600000 + 60000 + 1000 + 1, one of each unit.
    EXPECT_EQ(rectool::durationText(90061001), "1 d 01:01:01.001");
}

// Days of the year as miniSEED and SAC store them: leap days, the last day
// of a leap year, and before 1970.
TEST(IsoTime, GivesTheDayOfTheYear) {
    struct Case {
        std::int64_t t;
        rectool::UtcFields fields;
    };
    // Days count from 1. The instants 5 ms before and exactly at the new year of 2027 show the
    // step from day 365 to day 1.
    const Case cases[] = {
        {0, {1970, 1, 0, 0, 0, 0}},
        {951782400000 + 86399999, {2000, 60, 23, 59, 59, 999}},  // 2000-02-29
        {1798761599995, {2026, 365, 23, 59, 59, 995}},
        {1798761600000, {2027, 1, 0, 0, 0, 0}},
        {1735603200000 + 3723004, {2024, 366, 1, 2, 3, 4}},  // 2024-12-31
        {-1, {1969, 365, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        const rectool::UtcFields fields = rectool::utcFields(c.t);
        EXPECT_EQ(fields.year, c.fields.year) << c.t;
        EXPECT_EQ(fields.dayOfYear, c.fields.dayOfYear) << c.t;
        EXPECT_EQ(fields.hour, c.fields.hour) << c.t;
        EXPECT_EQ(fields.minute, c.fields.minute) << c.t;
        EXPECT_EQ(fields.second, c.fields.second) << c.t;
        EXPECT_EQ(fields.milli, c.fields.milli) << c.t;
    }
}

// A text that is accepted sets one of the two: the instant when it has a date, the milliseconds
// into the day when it has not. Both empty means it must be refused.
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
    // Must be an ASSERT, as the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->instant, c.instant) << c.text;
    EXPECT_EQ(parsed->ofDay, c.ofDay) << c.text;
}

// A fraction is read as decimals of a second, so 10:00:07.25 is 36000000 + 7250 ms into the day.
// Refused are a fourth decimal, a point without digits, hour 24, February 29 of a common year, an
// offset other than Z, and a date or an hour alone.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeTextParse,
    testing::Values(ParseCase{"2025-12-01T10:00:07.000Z", 1764583207000, {}},
                    ParseCase{"2025-12-01T10:00:07Z", 1764583207000, {}},
                    ParseCase{"2025-12-01T10:00", 1764583200000, {}},
                    ParseCase{"2024-02-29T00:00:00.5Z", 1709164800500, {}},
                    ParseCase{"10:00:07.25", {}, 36007250}, ParseCase{"23:59", {}, 86340000},
                    ParseCase{"2025-02-29T00:00:00Z", {}, {}}, ParseCase{"24:00:00", {}, {}},
                    ParseCase{"10:00:07.2501", {}, {}}, ParseCase{"10:00:07.", {}, {}},
                    ParseCase{"2025-12-01T10:00:07+01:00", {}, {}}, ParseCase{"", {}, {}},
                    ParseCase{"10", {}, {}}, ParseCase{"2025-12-01", {}, {}}));

}  // namespace
