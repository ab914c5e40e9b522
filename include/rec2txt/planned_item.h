#pragma once

#include <cstddef>
#include <cstdint>

#include "rec2txt/format.h"
#include "rec2txt/pipeline.h"
#include "rec2txt/tick_window.h"

// A block's plan under the converter's window rules, carried by a pipeline
// item from the walk to the consumer, as every writer of the converter's
// sample text file carries it. The plan takes the item's hasText, first,
// last and flags, and its values below kPlanValues; the values from
// kPlanValues on stay the tool's own.

namespace rec2txt {

inline constexpr std::size_t kPlanValues = 3;

// What the consumer needs of a plan besides the samples taken.
struct CarriedPlan {
    bool isStart = false;
    bool hasGap = false;
    std::int32_t gapMs = 0;
    TimeTick prevLastTick = 0;  // of the block before's last sample
    TimeTick firstTick = 0;     // of the first sample taken, for the start block
};

void carryPlan(PipelineItem& item, const BlockPlan& plan, const BlockTimes& times);

[[nodiscard]] CarriedPlan carriedPlan(const PipelineItem& item);

}  // namespace rec2txt
