/*
 * Checks the arithmetic that places blocks and samples in time, with no recording file involved. A
 * block's date and tick first become one instant in milliseconds; such instants then decide
 * whether two blocks join, and which samples fall within a window. Each test runs a table of
 * boundary values through one of these steps. The tests share nothing but constants, so they can
 * run in any order.
 */
#include "rec2txt/timeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using rec2txt::UnixMs;

constexpr UnixMs kDay = 86'400'000;
// 2025-12-01 00:00:00 UTC.
constexpr std::uint32_t kDecember1 = 1'764'547'200;
// Widened before the multiplication, since the product does not fit in 32 bits.
constexpr UnixMs kDecember1Ms = UnixMs{kDecember1} * 1000;

struct FullTimeCase {
    const char* name;
    std::uint32_t blockDate;
    std::uint32_t blockTick;
    UnixMs fullTime;
    // True up to one second of difference. A date of 0 also agrees, though the tick lies ten hours
    // from it.
    bool agrees;
};

// The tick gives only the time of day, so the date picks the day. For a tick of 86'399'990 dated
// at midnight, the same day would be almost 24 hours off but the day before only 10 ms, so the day
// before wins.
TEST(BlockFullTime, IsTheTickNearestTheDate) {
    const FullTimeCase cases[] = {
        {"no date: the tick on 1970-01-01", 0, 36'000'000, 36'000'000, true},
        {"date and tick of one instant", kDecember1 + 36'000, 36'000'000, kDecember1Ms + 36'000'000,
         true},
        {"a date a second late still agrees", kDecember1 + 36'001, 36'000'000,
         kDecember1Ms + 36'000'000, true},
        {"a date two seconds late does not", kDecember1 + 36'002, 36'000'000,
         kDecember1Ms + 36'000'000, false},
        {"a tick before midnight, dated at midnight: the day before", kDecember1, 86'399'990,
         kDecember1Ms - 10, true},
        {"a tick of midnight, dated before: the day after", kDecember1 - 1, 0, kDecember1Ms, true},
        {"a tick past 24 hours is taken modulo a day", kDecember1 + 10, 86'400'000 + 10'000,
         kDecember1Ms + 10'000, true},
    };
    for (const FullTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rec2txt::blockFullTime(c.blockDate, c.blockTick), c.fullTime);
        EXPECT_EQ(rec2txt::dateAgreesWithTick(c.blockDate, c.blockTick), c.agrees);
    }
}

TEST(ContinuityBetween, TellsGapsAndOverlapsByTheConvertersFormula) {
    struct Case {
        UnixMs previousLast;
        UnixMs start;
        rec2txt::Seam seam;
        // Start minus previousLast minus one interval. It is a gap from +10 and an overlap from
        // -10; anything between is continuous, yet keeps its value, such as 9 or -9.
        std::int64_t gapMs;
        // Whole intervals only: 5000 / 10 = 500, while 9 ms gives 0.
        std::int64_t missing;
    };
    // Blocks at 10 ms a sample whose previous last sample lies at 1000.
    const Case cases[] = {
        {1000, 1010, rec2txt::Seam::continuous, 0, 0},
        {1000, 1019, rec2txt::Seam::continuous, 9, 0},
        {1000, 1020, rec2txt::Seam::gap, 10, 1},
        {1000, 6010, rec2txt::Seam::gap, 5000, 500},
        {1000, 1001, rec2txt::Seam::continuous, -9, 0},
        {1000, 1000, rec2txt::Seam::overlap, -10, 0},
        {1000, 500, rec2txt::Seam::overlap, -510, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const rec2txt::Continuity continuity =
            rec2txt::continuityBetween(c.previousLast, c.start, 10);
        EXPECT_EQ(continuity.seam, c.seam);
        EXPECT_EQ(continuity.gapMs, c.gapMs);
        EXPECT_EQ(continuity.missingSamples, c.missing);
    }
}

TEST(SamplesInWindow, TakesTheSamplesFromStartUpToButNotAtEnd) {
    // Marks a bound to be left unset. It takes up the lowest value, so the row for the earliest
    // instant uses the one above it. Subtracting the block's start from that instant would
    // overflow.
    constexpr UnixMs kNone = std::numeric_limits<UnixMs>::min();
    struct Case {
        const char* name;
        UnixMs start;  // kNone: unset
        UnixMs end;
        // Both bounds round up to a sample: 1031 gives index 4 as start and as end, so 1031 to
        // 1039 holds none. A start past the block gives 10, one beyond the last index.
        std::int32_t first;
        // Never negative: a start of 1050 with an end of 1020 gives 0, not -3.
        std::int32_t count;
    };
    // A block of 10 samples, 10 ms apart, from 1000 to 1090.
    const Case cases[] = {
        {"no bounds: the whole block", kNone, kNone, 0, 10},
        {"start on a sample takes it", 1030, kNone, 3, 7},
        {"start between samples takes the next", 1031, kNone, 4, 6},
        {"end on a sample leaves it out", kNone, 1030, 0, 3},
        {"end between samples takes the one before it", kNone, 1031, 0, 4},
        {"end just past the last sample takes the block", kNone, 1091, 0, 10},
        {"start after the block", 1091, kNone, 10, 0},
        {"end before the block", kNone, 1000, 0, 0},
        {"a window inside one sample interval", 1031, 1039, 4, 0},
        {"the earliest and latest instants", std::numeric_limits<UnixMs>::min() + 1,
         std::numeric_limits<UnixMs>::max(), 0, 10},
        {"bounds a day away", 1000 - kDay, 1000 + kDay, 0, 10},
        {"an end before the start", 1050, 1020, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec2txt::TimeWindow window;
        if (c.start != kNone) {
            window.start = c.start;
        }
        if (c.end != kNone) {
            window.end = c.end;
        }
        const rec2txt::SampleRange range = rec2txt::samplesInWindow(window, 1000, 10, 10);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.count, c.count);
    }
}

}  // namespace
