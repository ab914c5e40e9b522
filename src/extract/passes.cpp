#include "extract/passes.h"

#include <cstdio>

#include "extract/header_phase.h"
#include "extract/messages.h"
#include "extract/read_block.h"
#include "rec2txt/tick_window.h"

namespace {

using rec2txt::BlockOutcome;
using rec2txt::BlockPlan;
using rec2txt::BlockTimes;

// A block as read and decided, before anything of it is acted on.
struct BlockRead {
    std::int32_t decodedCount = 0;
    BlockTimes times{};
    BlockPlan plan;
};

// Reads the next block and plans it. The plan needs only the info block and
// the flags; the payload's presence is checked before the block is acted
// on, so a short block fails here as it would with every byte read.
int readAndPlan(RunState& run, rec2txt::BlockReader& input, bool searching, TimeTick prevLastTick,
                BlockRead& read) {
    const int status = readBlockHead(input, read.decodedCount);
    if (status != 0) {
        return status;
    }
    read.times = rec2txt::blockTimes(input.block().info.blockTick,
                                     read.decodedCount / headerFields.numChannels, msPerSample,
                                     prevLastTick);
    const rec2txt::TickWindow window{run.selections.startTime, run.selections.endTime};
    read.plan = rec2txt::planBlock(window, msPerSample, searching, read.times);
    return skipPayload(input);
}

// The counting pass adds up the samples of a block at or after the start.
void countBlock(RunState& run, const BlockPlan& plan) {
    run.samplesToSend += static_cast<std::uint64_t>(plan.samplesTaken());
}

}  // namespace

rec2txt::Status runCountingPass(RunState& run, PassTotals& totals) {
    totals = PassTotals{};
    rec2txt::BlockReader input(run.recording, storageOf(run.buffers));
    bool searching = true;
    TimeTick lastTick = 0;  // of the block before; 0 before the first block
    for (;;) {
        ++totals.blockCount;
        BlockRead read;
        const int status = readAndPlan(run, input, searching, lastTick, read);
        if (status > 0 && endsTheRun(input.failure())) {
            return input.failure();  // reported; what is left cannot be trusted
        }
        if (status > 0) {
            std::printf("Error Reading Block in Block %lld\n",
                        static_cast<long long>(totals.blockCount));
        }
        if (status != 0) {
            return {};
        }
        totals.samplesRead += read.decodedCount;
        lastTick = read.times.lastTick;
        if (read.plan.outcome == BlockOutcome::endsSearch) {
            return {};
        }
        if (read.plan.outcome == BlockOutcome::beforeStart) {
            continue;
        }
        searching = false;
        countBlock(run, read.plan);
        if (read.plan.endsPass) {
            return {};
        }
    }
}
