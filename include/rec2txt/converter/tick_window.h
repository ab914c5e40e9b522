#pragma once

#include "rec2txt/export.h"

#include <cstdint>

#include "rec2txt/format.h"

// The window of time of day of the converter: which samples of each block a
// start and an end tick take, read on block ticks alone. Every tool that
// writes the converter's sample text file decides blocks with these rules.

namespace rec2txt {

struct TickWindow {
    TimeTick startTime = 0;  // 0: no start given
    TimeTick endTime = 0;    // 0: no end given
};

// A block's times. Ticks wrap at 32 bits, as the recorder's do.
struct BlockTimes {
    TimeTick blockTick = 0;
    TimeTick lastTick = 0;      // of the block's last sample
    TimeTick prevLastTick = 0;  // of the block before's last sample; 0: none
    std::int32_t samplesPerChannel = 0;
};

[[nodiscard]] REC2TXT_EXPORT BlockTimes blockTimes(TimeTick blockTick,
                                                   std::int32_t samplesPerChannel,
                                                   std::int32_t msPerSample, TimeTick prevLastTick);

enum class BlockOutcome : std::uint8_t {
    endsSearch,   // the block begins after the end time: the pass ends, nothing taken
    beforeStart,  // the block lies wholly before the start time
    taken,        // the start block or a later one
};

// What one block contributes to a pass.
struct BlockPlan {
    BlockOutcome outcome = BlockOutcome::taken;
    bool isStart = false;   // the start block: the output begins here
    bool endsPass = false;  // the end time lies in or before this block
    bool hasGap = false;    // at least one sample interval missing before this block
    std::int32_t gapMs = 0;
    std::int32_t firstIndex = 0;  // first sample taken
    std::int32_t lastIndex = -1;  // last sample taken; below firstIndex: none
    TimeTick firstTick = 0;       // tick of the first sample taken (start block only)

    [[nodiscard]] bool takesSamples() const {
        return outcome == BlockOutcome::taken && firstIndex <= lastIndex;
    }
    [[nodiscard]] std::int32_t samplesTaken() const {
        return takesSamples() ? lastIndex - firstIndex + 1 : 0;
    }
};

// Decides a block. searching is true until a pass has met its start block.
// msPerSample must be at least 1.
[[nodiscard]] REC2TXT_EXPORT BlockPlan planBlock(const TickWindow& window, std::int32_t msPerSample,
                                                 bool searching, const BlockTimes& block);

}  // namespace rec2txt
