/*
 * Packs a block's plan into the general fields of a pipeline item and unpacks it again. Both
 * functions must use the same flag bits and value indexes, or the plan comes back changed.
 */
#include "rec2txt/planned_item.h"

namespace rec2txt {

namespace {

enum PlanFlag : std::uint32_t { kIsStart = 1, kHasGap = 2 };
enum PlanValue : std::size_t { kGapMs, kPrevLastTick, kFirstTick };
// kFirstTick is the largest index, so this one check covers all three.
static_assert(kFirstTick < kPlanValues);

}  // namespace

void carryPlan(PipelineItem& item, const BlockPlan& plan, const BlockTimes& times) {
    // An item without text skips formatting in the pipeline.
    item.hasText = plan.takesSamples();
    item.first = plan.firstIndex;
    item.last = plan.lastIndex;
    item.flags = (plan.isStart ? kIsStart : 0U) | (plan.hasGap ? kHasGap : 0U);
    item.values[kGapMs] = plan.gapMs;
    item.values[kPrevLastTick] = times.prevLastTick;
    item.values[kFirstTick] = plan.firstTick;
}

CarriedPlan carriedPlan(const PipelineItem& item) {
    CarriedPlan plan;
    plan.isStart = (item.flags & kIsStart) != 0;
    plan.hasGap = (item.flags & kHasGap) != 0;
    plan.gapMs = static_cast<std::int32_t>(item.values[kGapMs]);
    plan.prevLastTick = static_cast<TimeTick>(item.values[kPrevLastTick]);
    plan.firstTick = static_cast<TimeTick>(item.values[kFirstTick]);
    return plan;
}

}  // namespace rec2txt
