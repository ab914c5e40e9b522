#include "extract/passes.h"

#include <algorithm>

#include "cli/time_text.h"
#include "recording/block_reader.h"
#include "recording/decode.h"
#include "recording/header.h"

namespace {

enum class Outcome {
    endsSearch,   // the block begins after the end time: the pass ends, nothing taken
    beforeStart,  // the block lies wholly before the start time
    taken,        // the start block or a later one
};

// What a block contributes to a pass. Both passes decide every block with
// this one function, so the count in the header line equals the sample lines.
struct BlockPlan {
    Outcome outcome = Outcome::taken;
    bool isStart = false;   // the start block: the output begins here
    bool endsPass = false;  // the end time lies in or before this block
    bool hasGap = false;    // at least one sample interval missing before this block
    std::int32_t gapMs = 0;
    std::int32_t firstIndex = 0;
    std::int32_t lastIndex = -1;
    TimeTick firstTick = 0;  // tick of the first sample taken (start block only)
};

struct BlockTimes {
    TimeTick blockTick;
    TimeTick lastTick;      // tick of the last sample, wrapping
    TimeTick prevLastTick;  // 0: no previous block
    std::int32_t samplesPerChannel;
};

// Index of the last sample at or before time, never below 0.
std::int32_t indexAtOrBefore(TimeTick time, TimeTick blockTick) {
    return std::max(0, static_cast<std::int32_t>(time - blockTick) / msPerSample);
}

BlockPlan planBlock(const UserSelections& selections, bool searching, const BlockTimes& block) {
    BlockPlan plan;
    if (searching) {
        if (selections.endTime != 0 && selections.endTime < block.blockTick) {
            plan.outcome = Outcome::endsSearch;
            return plan;
        }
        if (selections.startTime > block.lastTick) {
            plan.outcome = Outcome::beforeStart;
            return plan;
        }
        plan.isStart = true;
        plan.firstIndex = indexAtOrBefore(selections.startTime, block.blockTick);
        plan.firstTick = block.blockTick + static_cast<TimeTick>(plan.firstIndex) *
                                               static_cast<TimeTick>(msPerSample);
    }
    if (block.prevLastTick != 0) {
        plan.gapMs = static_cast<std::int32_t>(block.blockTick - block.prevLastTick -
                                               static_cast<TimeTick>(msPerSample));
        plan.hasGap = plan.gapMs >= msPerSample;
    }
    const std::int32_t endIndex = indexAtOrBefore(selections.endTime, block.blockTick);
    plan.endsPass = selections.endTime != 0 && endIndex < block.samplesPerChannel;
    plan.lastIndex = plan.endsPass ? endIndex : block.samplesPerChannel - 1;
    return plan;
}

void warnOfGap(const BlockPlan& plan, const BlockTimes& block, std::int64_t blockCount) {
    char gapText[40];
    char atText[40];
    timeTick2String(static_cast<TimeTick>(plan.gapMs), gapText);
    timeTick2String(block.prevLastTick, atText);
    std::printf(
        "WARNING -- Gap of %s (%d samples) found in data at %s, between blocks %lld and "
        "%lld\n",
        gapText, plan.gapMs / msPerSample, atText, static_cast<long long>(blockCount - 1),
        static_cast<long long>(blockCount));
}

// Creates the sample text file and writes its heading and header lines.
bool beginOutput(RunState& run, const BlockPlan& plan) {
    if (!openSampleText(run.output, run.outputPath, fileno(run.recording))) {
        return false;
    }
    writeHeading(run.output, run.selections.heading);
    const TimeTick startMinute = plan.firstTick / 60000U;
    const TimeTick startMsInMinute = plan.firstTick - startMinute * 60000U;
    // The counting pass refuses a count that does not fit the header line.
    sendHeader(run.output, static_cast<std::uint32_t>(run.samplesToSend),
               static_cast<std::int32_t>(startMinute), static_cast<std::int32_t>(startMsInMinute));
    return !reportWriteFailure(run.output);
}

BlockTimes timesOf(const BlockBuffers& buffers, std::int32_t decodedCount, TimeTick prevLastTick) {
    BlockTimes block{};
    block.blockTick = blockTickOf(buffers);
    block.prevLastTick = prevLastTick;
    block.samplesPerChannel = decodedCount / headerNumChannels();
    block.lastTick = block.blockTick + static_cast<TimeTick>(block.samplesPerChannel - 1) *
                                           static_cast<TimeTick>(msPerSample);
    return block;
}

bool takesSamples(const BlockPlan& plan) {
    return plan.outcome == Outcome::taken && plan.firstIndex <= plan.lastIndex;
}

// Writes the samples the plan takes from the block in the buffers; only the
// chosen channel is decoded.
void writeSamples(RunState& run, const BlockPlan& plan, std::int32_t decodedCount) {
    const std::int32_t slot = run.selections.channel - 1;
    BlockBuffers& buffers = run.buffers;
    decodeChannel(buffers.flagArray.get(), flagLen, buffers.payload.get(), payloadLengthOf(buffers),
                  decodedCount, headerNumChannels(), slot, plan.firstIndex, plan.lastIndex,
                  buffers.userData[static_cast<std::size_t>(slot)].get());
    feedToOutput(run.output, buffers.userData, plan.firstIndex, plan.lastIndex,
                 run.selections.channel);
}

// A block as read and decided, before anything of it is acted on.
struct BlockRead {
    std::int32_t decodedCount = 0;
    BlockTimes times{};
    BlockPlan plan;
};

// Reads the next block and plans it. The plan needs only the info block and
// the flags; the payload's bytes are read only where samples are written,
// but its presence is checked before the block is acted on, so a short
// block fails here as it would with every byte read.
int readAndPlan(RunState& run, bool writing, bool searching, TimeTick prevLastTick,
                BlockRead& read) {
    const int status = readBlockHead(run.recording, run.buffers, read.decodedCount);
    if (status != 0) {
        return status;
    }
    read.times = timesOf(run.buffers, read.decodedCount, prevLastTick);
    read.plan = planBlock(run.selections, searching, read.times);
    return writing && takesSamples(read.plan) ? readPayload(run.recording, run.buffers)
                                              : skipPayload(run.recording, run.buffers);
}

enum class Next { goOn, passEnds, runEnds };

// Acts on the plan of a block at or after the start: the counting pass adds
// up its samples, the writing pass writes them.
Next takeBlock(RunState& run, bool writing, const BlockRead& read, std::int64_t blockCount) {
    const BlockPlan& plan = read.plan;
    if (writing && plan.isStart && !beginOutput(run, plan)) {
        return Next::runEnds;
    }
    if (writing && plan.hasGap) {
        warnOfGap(plan, read.times, blockCount);
    }
    const auto taken = static_cast<std::uint64_t>(plan.lastIndex - plan.firstIndex + 1);
    if (takesSamples(plan) && !writing) {
        run.samplesToSend += taken;
    }
    if (takesSamples(plan) && writing) {
        writeSamples(run, plan, read.decodedCount);
        run.samplesWritten += taken;
        if (reportWriteFailure(run.output)) {
            return Next::runEnds;
        }
    }
    return plan.endsPass ? Next::passEnds : Next::goOn;
}

}  // namespace

int runPass(RunState& run, PassKind kind, PassTotals& totals) {
    const bool writing = kind == PassKind::writing;
    totals = PassTotals{};
    bool searching = true;
    TimeTick lastTick = 0;  // of the block before; 0 before the first block
    for (;;) {
        ++totals.blockCount;
        BlockRead read;
        const int status = readAndPlan(run, writing, searching, lastTick, read);
        if (status != 0) {
            if (status > 0 && std::ferror(run.recording) != 0) {
                return 1;  // the failed read is reported; the data cannot be trusted
            }
            if (status > 0) {
                std::printf("Error Reading Block in Block %lld\n",
                            static_cast<long long>(totals.blockCount));
            }
            return 0;
        }
        totals.samplesRead += read.decodedCount;
        lastTick = read.times.lastTick;
        if (read.plan.outcome == Outcome::endsSearch) {
            return 0;
        }
        if (read.plan.outcome == Outcome::beforeStart) {
            continue;
        }
        searching = false;
        const Next next = takeBlock(run, writing, read, totals.blockCount);
        if (next != Next::goOn) {
            return next == Next::runEnds ? 1 : 0;
        }
    }
}
