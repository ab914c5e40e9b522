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
    EXPECT_EQ(isoTime(951782400000 + 86399999), "2000-02-29T23:59:59.999Z");
    EXPECT_EQ(isoTime(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(rectool::durationText(90061001), "1 d 01:01:01.001");
}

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
    EXPECT_EQ(parsed->instant, c.instant) << c.text;
    EXPECT_EQ(parsed->ofDay, c.ofDay) << c.text;
}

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
