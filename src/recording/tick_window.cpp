/*
 * Works out which samples of a block fall in a tick window. blockTimes() gives the block's span,
 * and planBlock() uses it to end the search, pass the block by or take a range of indexes from it.
 * Nothing is kept between calls: the caller passes in the search state and the previous block's
 * last tick. A zero end time means no end, and a zero previous tick means no gap is measured.
 */
#include "rec2txt/converter/tick_window.h"

#include <algorithm>

namespace rec2txt {

namespace {

// Index of the last sample at or before time, never below 0.
std::int32_t indexAtOrBefore(TimeTick time, TimeTick blockTick, std::int32_t msPerSample) {
    // The signed cast makes a time before the block negative, which becomes 0. At 4 ms a sample,
    // 10 ms into the block gives index 2.
    return std::max(0, static_cast<std::int32_t>(time - blockTick) / msPerSample);
}

}  // namespace

BlockTimes blockTimes(TimeTick blockTick, std::int32_t samplesPerChannel, std::int32_t msPerSample,
                      TimeTick prevLastTick) {
    BlockTimes times;
    times.blockTick = blockTick;
    times.prevLastTick = prevLastTick;
    times.samplesPerChannel = samplesPerChannel;
    times.lastTick = blockTick + static_cast<TimeTick>(samplesPerChannel - 1) *
                                     static_cast<TimeTick>(msPerSample);
    return times;
}

BlockPlan planBlock(const TickWindow& window, std::int32_t msPerSample, bool searching,
                    const BlockTimes& block) {
    BlockPlan plan;
    if (searching) {
        if (window.endTime != 0 && window.endTime < block.blockTick) {
            plan.outcome = BlockOutcome::endsSearch;
            return plan;
        }
        // A start that falls between two blocks passes this test for the later one, which is then
        // taken from index 0.
        if (window.startTime > block.lastTick) {
            plan.outcome = BlockOutcome::beforeStart;
            return plan;
        }
        plan.isStart = true;
        plan.firstIndex = indexAtOrBefore(window.startTime, block.blockTick, msPerSample);
        plan.firstTick = block.blockTick + static_cast<TimeTick>(plan.firstIndex) *
                                               static_cast<TimeTick>(msPerSample);
    }
    if (block.prevLastTick != 0) {
        // The usual spacing is taken off: at 4 ms, a block at 2008 after a last tick of 1996 has a
        // gap of 8.
        plan.gapMs = static_cast<std::int32_t>(block.blockTick - block.prevLastTick -
                                               static_cast<TimeTick>(msPerSample));
        plan.hasGap = plan.gapMs >= msPerSample;
    }
    const std::int32_t endIndex = indexAtOrBefore(window.endTime, block.blockTick, msPerSample);
    plan.endsPass = window.endTime != 0 && endIndex < block.samplesPerChannel;
    plan.lastIndex = plan.endsPass ? endIndex : block.samplesPerChannel - 1;
    return plan;
}

}  // namespace rec2txt
