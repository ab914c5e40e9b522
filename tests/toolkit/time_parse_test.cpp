// Instants to text and back: dates far from 1970, before it; and the time
// texts of window bounds, read or refused as the shared table has them.

#include "toolkit/time_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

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

// The shared table of time texts: what each names, as text, or how it is
// refused.
std::string whatItNames(const std::string& text) {
    const auto parsed = parseTimeText(text);
    if (!parsed) {
        return toolkit::timeTextRefusal(text).starts_with("a number alone") ? "refused number"
                                                                            : "refused";
    }
    if (parsed->instant) {
        return isoTime(*parsed->instant);
    }
    const std::int64_t ms = *parsed->ofDay;
    char clock[64];
    std::snprintf(clock, sizeof clock, "of day %02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3'600'000), static_cast<long long>(ms / 60'000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return clock;
}

TEST(TimeTextParse, NamesWhatTheSharedTableSays) {
    std::ifstream table(TIME_TEXTS_TABLE);
    ASSERT_TRUE(table) << TIME_TEXTS_TABLE;
    std::size_t rows = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.starts_with("#")) {
            continue;
        }
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string text = line.substr(0, tab);
        EXPECT_EQ(whatItNames(text), line.substr(tab + 1)) << "'" << text << "'";
        ++rows;
    }
    EXPECT_GT(rows, 0U);
}

TEST(TimeTextParse, RefusesANumberAloneWithTheEpochForm) {
    EXPECT_EQ(toolkit::timeTextRefusal("1796119445"),
              "a number alone is no time; write @1796119445 for seconds since 1970-01-01 UTC");
    EXPECT_EQ(toolkit::timeTextRefusal("10:60"), std::string("not ") + toolkit::kTimeTextForms);
}

}  // namespace
