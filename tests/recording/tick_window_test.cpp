// The converter's window rules, one boundary a row: a block of 10 samples
// 10 ms apart from tick 1000 (last sample at 1090), planned for a window.

#include "rec2txt/converter/tick_window.h"

#include <gtest/gtest.h>

namespace {

using rec2txt::BlockOutcome;

// For outcomes other than taken, only the outcome and takesSamples() are checked; the remaining
// columns of those rows are fillers.
struct PlanCase {
    const char* name;
    // A 0 on either side means no bound there. The end is inclusive: an end of 1000 still takes
    // the sample at 1000.
    rec2txt::TickWindow window;
    bool searching;
    // A 0 stands for no block before. Taken as a real tick it would put 990 ms between the blocks,
    // yet those rows expect no gap.
    rec2txt::TimeTick prevLastTick;
    BlockOutcome outcome;
    bool isStart;
    // Set when no later block can add a sample. An end of 1099 stops here, since the next sample
    // would be at 1100; an end of 1100 does not, because that sample still belongs to the window.
    bool endsPass;
    std::int32_t firstIndex;
    std::int32_t lastIndex;
    rec2txt::TimeTick firstTick;  // start blocks only
    bool hasGap;
    // Start minus prevLastTick minus one interval, kept even when it is too small to be a gap:
    // 1000 - 981 - 10 = 9 is reported with hasGap false. From a full interval on, as with 980, it
    // is a gap.
    std::int32_t gapMs;
};

// Bounds between samples round down on both sides. A start of 1035 gives (1035 - 1000) / 10 = 3,
// so output begins at 1030, before the requested start. An end of 1055 gives index 5, at 1050.
TEST(PlanBlock, DecidesEachBoundaryOfTheWindow) {
    // clang-format off
    const PlanCase cases[] = {
        // name, window {start, end}, searching, prevLastTick: outcome, isStart, endsPass,
        // firstIndex, lastIndex, firstTick, hasGap, gapMs
        {"no window: all of the start block",           {0, 0},    true,  0,   BlockOutcome::taken,       true,  false, 0, 9,  1000, false, 0},
        {"start on a sample",                           {1030, 0}, true,  0,   BlockOutcome::taken,       true,  false, 3, 9,  1030, false, 0},
        {"start between samples: the one before",       {1035, 0}, true,  0,   BlockOutcome::taken,       true,  false, 3, 9,  1030, false, 0},
        {"start before the block: its first",           {500, 0},  true,  0,   BlockOutcome::taken,       true,  false, 0, 9,  1000, false, 0},
        {"start on the last sample",                    {1090, 0}, true,  0,   BlockOutcome::taken,       true,  false, 9, 9,  1090, false, 0},
        {"start after the last sample",                 {1091, 0}, true,  0,   BlockOutcome::beforeStart, false, false, 0, -1, 0,    false, 0},
        {"end before the block ends the search",        {0, 999},  true,  0,   BlockOutcome::endsSearch,  false, false, 0, -1, 0,    false, 0},
        {"end on the first sample",                     {0, 1000}, true,  0,   BlockOutcome::taken,       true,  true,  0, 0,  1000, false, 0},
        {"end between samples: the one before",         {0, 1055}, false, 0,   BlockOutcome::taken,       false, true,  0, 5,  0,    false, 0},
        {"end on the last sample",                      {0, 1090}, false, 0,   BlockOutcome::taken,       false, true,  0, 9,  0,    false, 0},
        {"end within the last interval",                {0, 1099}, false, 0,   BlockOutcome::taken,       false, true,  0, 9,  0,    false, 0},
        {"end at the next block's first tick",          {0, 1100}, false, 0,   BlockOutcome::taken,       false, false, 0, 9,  0,    false, 0},
        {"one interval after the last sample: no gap",  {0, 0},    false, 990, BlockOutcome::taken,       false, false, 0, 9,  0,    false, 0},
        {"9 ms missing: no gap",                        {0, 0},    false, 981, BlockOutcome::taken,       false, false, 0, 9,  0,    false, 9},
        {"10 ms missing: a gap",                        {0, 0},    false, 980, BlockOutcome::taken,       false, false, 0, 9,  0,    true,  10},
    };
    // clang-format on
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const rec2txt::BlockTimes times = rec2txt::blockTimes(1000, 10, 10, c.prevLastTick);
        // The last sample lies 9 intervals after the first, not 10: 1000 + 9 * 10.
        EXPECT_EQ(times.lastTick, 1090U);
        const rec2txt::BlockPlan plan = rec2txt::planBlock(c.window, 10, c.searching, times);
        EXPECT_EQ(plan.outcome, c.outcome);
        if (plan.outcome != BlockOutcome::taken) {
            EXPECT_FALSE(plan.takesSamples());
            continue;
        }
        EXPECT_EQ(plan.isStart, c.isStart);
        EXPECT_EQ(plan.endsPass, c.endsPass);
        EXPECT_EQ(plan.firstIndex, c.firstIndex);
        EXPECT_EQ(plan.lastIndex, c.lastIndex);
        // In the other rows the table holds 0 for firstTick, which is no expectation.
        if (c.isStart) {
            EXPECT_EQ(plan.firstTick, c.firstTick);
        }
        EXPECT_EQ(plan.hasGap, c.hasGap);
        EXPECT_EQ(plan.gapMs, c.gapMs);
        // Both indexes are inclusive, hence the + 1: 3 to 9 is 7 samples.
        EXPECT_EQ(plan.samplesTaken(), c.lastIndex - c.firstIndex + 1);
    }
}

}  // namespace
