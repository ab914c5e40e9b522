#include "extract/passes.h"

#include <cstdio>

#include "cli/time_text.h"
#include "extract/header_phase.h"
#include "extract/messages.h"
#include "extract/read_block.h"
#include "rec2txt/decode.h"
#include "rec2txt/tick_window.h"

namespace {

using rec2txt::BlockOutcome;
using rec2txt::BlockPlan;
using rec2txt::BlockTimes;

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
rec2txt::Status beginOutput(RunState& run, const BlockPlan& plan) {
    const rec2txt::Status opened =
        openSampleText(run.output, run.outputPath, run.recording.descriptor());
    if (!opened.ok()) {
        return opened;
    }
    writeHeading(run.output, run.selections.heading);
    const TimeTick startMinute = plan.firstTick / 60000U;
    const TimeTick startMsInMinute = plan.firstTick - startMinute * 60000U;
    // The counting pass refuses a count that does not fit the header line.
    sendHeader(run.output, static_cast<std::uint32_t>(run.samplesToSend),
               static_cast<std::int32_t>(startMinute), static_cast<std::int32_t>(startMsInMinute));
    return reportedWriteStatus(run.output);
}

// Writes the samples the plan takes from the block the reader holds; only
// the chosen channel is decoded, straight into its slot.
rec2txt::Status writeSamples(RunState& run, const rec2txt::BlockReader& input,
                             const BlockPlan& plan) {
    const std::int32_t channel = run.selections.channel;
    std::int16_t* slot = run.buffers.userData[static_cast<std::size_t>(channel - 1)].get();
    const std::span<std::int16_t> taken(slot + plan.firstIndex,
                                        static_cast<std::size_t>(plan.samplesTaken()));
    // The plan lies within the block's samples, which fit the slot.
    [[maybe_unused]] const rec2txt::Result<std::int32_t> decoded =
        rec2txt::decodeChannel(input.samples(), channel, plan.firstIndex, plan.lastIndex, taken);
    feedToOutput(run.output, run.buffers.userData, plan.firstIndex, plan.lastIndex, channel);
    return reportedWriteStatus(run.output);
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
int readAndPlan(RunState& run, rec2txt::BlockReader& input, bool writing, bool searching,
                TimeTick prevLastTick, BlockRead& read) {
    const int status = readBlockHead(input, read.decodedCount);
    if (status != 0) {
        return status;
    }
    read.times = rec2txt::blockTimes(input.block().info.blockTick,
                                     read.decodedCount / headerFields.numChannels, msPerSample,
                                     prevLastTick);
    const rec2txt::TickWindow window{run.selections.startTime, run.selections.endTime};
    read.plan = rec2txt::planBlock(window, msPerSample, searching, read.times);
    return writing && read.plan.takesSamples() ? readPayload(input) : skipPayload(input);
}

// Acts on the plan of a block at or after the start: the counting pass adds
// up its samples, the writing pass writes them. Fails, after its message,
// when the sample text file cannot be created or written.
rec2txt::Status takeBlock(RunState& run, const rec2txt::BlockReader& input, bool writing,
                          const BlockRead& read, std::int64_t blockCount) {
    const BlockPlan& plan = read.plan;
    if (writing && plan.isStart) {
        const rec2txt::Status begun = beginOutput(run, plan);
        if (!begun.ok()) {
            return begun;
        }
    }
    if (writing && plan.hasGap) {
        warnOfGap(plan, read.times, blockCount);
    }
    const auto taken = static_cast<std::uint64_t>(plan.samplesTaken());
    if (!writing) {
        run.samplesToSend += taken;
        return {};
    }
    if (!plan.takesSamples()) {
        return {};
    }
    run.samplesWritten += taken;
    return writeSamples(run, input, plan);
}

}  // namespace

rec2txt::Status runPass(RunState& run, PassKind kind, PassTotals& totals) {
    const bool writing = kind == PassKind::writing;
    totals = PassTotals{};
    rec2txt::BlockReader input(run.recording, storageOf(run.buffers));
    bool searching = true;
    TimeTick lastTick = 0;  // of the block before; 0 before the first block
    for (;;) {
        ++totals.blockCount;
        BlockRead read;
        const int status = readAndPlan(run, input, writing, searching, lastTick, read);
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
        const rec2txt::Status taken = takeBlock(run, input, writing, read, totals.blockCount);
        if (!taken.ok() || read.plan.endsPass) {
            return taken;
        }
    }
}
