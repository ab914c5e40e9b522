// The writing pass over the block pipeline: this thread reads and plans the
// blocks, workers decode the chosen channel and format its sample lines, and
// the consumer prints each block's messages and appends its lines in file
// order, so that the console and the file are those of one block after the
// other.

#include <array>
#include <cstdio>

#include "cli/time_text.h"
#include "extract/header_phase.h"
#include "extract/messages.h"
#include "extract/passes.h"
#include "rec2txt/pipeline.h"
#include "rec2txt/planned_item.h"
#include "rec2txt/tick_window.h"

namespace {

using rec2txt::BlockOutcome;
using rec2txt::BlockPlan;
using rec2txt::BlockTimes;
using rec2txt::PipelineItem;

// What an item tells the consumer besides its block, its plan and its lines.
enum ItemValue : std::size_t { kBlockCount = rec2txt::kPlanValues, kSamplesReadBefore };

// Blocks whose storage and text together are larger are written on the
// calling thread, in one slot, as a plain pass would.
constexpr std::size_t kLargestSharedSlot = 1U << 20;
// Samples decoded at once before their lines are made.
constexpr std::size_t kDecodeStep = 2048;

void warnOfGap(const PipelineItem& item) {
    char gapText[40];
    char atText[40];
    const rec2txt::CarriedPlan plan = rec2txt::carriedPlan(item);
    const std::int32_t gapMs = plan.gapMs;
    const auto blockCount = static_cast<long long>(item.values[kBlockCount]);
    timeTick2String(static_cast<TimeTick>(gapMs), gapText);
    timeTick2String(plan.prevLastTick, atText);
    std::printf(
        "WARNING -- Gap of %s (%d samples) found in data at %s, between blocks %lld and "
        "%lld\n",
        gapText, gapMs / msPerSample, atText, blockCount - 1, blockCount);
}

// Creates the sample text file and writes its heading and header lines.
rec2txt::Status beginOutput(RunState& run, TimeTick firstTick) {
    const rec2txt::Status opened =
        openSampleText(run.output, run.outputPath, run.recording.descriptor());
    if (!opened.ok()) {
        return opened;
    }
    writeHeading(run.output, run.selections.heading);
    const TimeTick startMinute = firstTick / 60000U;
    const TimeTick startMsInMinute = firstTick - startMinute * 60000U;
    // The counting pass refuses a count that does not fit the header line.
    sendHeader(run.output, static_cast<std::uint32_t>(run.samplesToSend),
               static_cast<std::int32_t>(startMinute), static_cast<std::int32_t>(startMsInMinute));
    return reportedWriteStatus(run.output);
}

// An item of the block the reader holds, with the totals before it.
PipelineItem itemOf(const rec2txt::BlockReader& input, const PassTotals& totals) {
    PipelineItem item;
    item.block = input.block();
    item.values[kBlockCount] = totals.blockCount;
    item.values[kSamplesReadBefore] = totals.samplesRead;
    return item;
}

// What the plan of a block at or after the start leaves to the consumer.
PipelineItem plannedItem(const rec2txt::BlockReader& input, const PassTotals& totals,
                         const BlockPlan& plan, const BlockTimes& times) {
    PipelineItem item = itemOf(input, totals);
    rec2txt::carryPlan(item, plan, times);
    return item;
}

class WritingStages final : public rec2txt::PipelineStages {
  public:
    explicit WritingStages(RunState& run) : run_(run) {}

    [[nodiscard]] rec2txt::Status status() const { return status_; }

    // The totals for the statistics: the walk's, unless the consumer met a
    // block that could not be read after all.
    [[nodiscard]] PassTotals totals() const { return endedEarly_ ? consumed_ : walked_; }

    // Reads and plans the blocks as the counting pass does. Where a block
    // gives samples, a worker reads its payload (or, on a pipe, the walk
    // does). A block that cannot be read is passed on for the consumer to
    // report, and ends the walk.
    void walk(rec2txt::PipelineFeed& feed) override {
        PassTotals& totals = walked_;
        rec2txt::BlockReader input(run_.recording, feed.storage());
        const rec2txt::TickWindow window{run_.selections.startTime, run_.selections.endTime};
        bool searching = true;
        TimeTick lastTick = 0;  // of the block before; 0 before the first block
        for (;;) {
            ++totals.blockCount;
            input.useStorage(feed.storage());
            const rec2txt::BlockStep step = input.next();
            if (step == rec2txt::BlockStep::end) {
                return;
            }
            if (step == rec2txt::BlockStep::failed) {
                submitFailure(feed, input, input.failure(), totals);
                return;
            }
            const rec2txt::BlockInfo& block = input.block();
            const BlockTimes times = rec2txt::blockTimes(
                block.info.blockTick, block.sampleCount / headerFields.numChannels, msPerSample,
                lastTick);
            const BlockPlan plan = rec2txt::planBlock(window, msPerSample, searching, times);
            const bool workerReads = plan.takesSamples() && run_.recording.seekable();
            const rec2txt::Status payload =
                plan.takesSamples() && !workerReads ? input.readPayload() : input.skipPayload();
            if (!payload.ok()) {
                submitFailure(feed, input, payload, totals);
                return;
            }
            PipelineItem item = plannedItem(input, totals, plan, times);
            item.payloadUnread = workerReads;
            totals.samplesRead += block.sampleCount;
            lastTick = times.lastTick;
            if (plan.outcome == BlockOutcome::endsSearch) {
                return;
            }
            if (plan.outcome == BlockOutcome::beforeStart) {
                continue;
            }
            searching = false;
            if (!feed.submit(item) || plan.endsPass) {
                return;
            }
        }
    }

    // Decodes the chosen channel a step at a time into lines.
    std::size_t format(const PipelineItem& item, const rec2txt::BlockSamples& samples,
                       std::span<char> out) const override {
        std::array<std::int16_t, kDecodeStep> decoded;
        std::size_t written = 0;
        for (std::int32_t first = item.first; first <= item.last;
             first += static_cast<std::int32_t>(kDecodeStep)) {
            const std::int32_t last =
                std::min(item.last, first + static_cast<std::int32_t>(kDecodeStep) - 1);
            const rec2txt::Result<std::int32_t> got =
                rec2txt::decodeChannel(samples, run_.selections.channel, first, last, decoded);
            const std::size_t count = got.ok() ? static_cast<std::size_t>(*got) : 0;
            written += formatSampleLines(std::span(decoded.data(), count), out.data() + written);
        }
        return written;
    }

    // The messages of the block, then its lines.
    bool consume(const PipelineItem& item, std::span<const char> text) override {
        consumed_.blockCount = item.values[kBlockCount];
        consumed_.samplesRead = item.values[kSamplesReadBefore];
        if (!item.failure.ok()) {
            return reportFailure(item);
        }
        consumed_.samplesRead += item.block.sampleCount;
        const rec2txt::CarriedPlan plan = rec2txt::carriedPlan(item);
        if (plan.isStart) {
            status_ = beginOutput(run_, plan.firstTick);
            if (!status_.ok()) {
                return false;
            }
        }
        if (plan.hasGap) {
            warnOfGap(item);
        }
        if (!item.hasText) {
            return true;
        }
        run_.samplesWritten += static_cast<std::uint64_t>(item.last - item.first + 1);
        appendSampleLines(run_.output, text);
        status_ = reportedWriteStatus(run_.output);
        return status_.ok();
    }

  private:
    static void submitFailure(rec2txt::PipelineFeed& feed, const rec2txt::BlockReader& input,
                              const rec2txt::Status& failure, const PassTotals& totals) {
        PipelineItem item = itemOf(input, totals);
        item.failure = failure;
        (void)feed.submit(item);
    }

    // A failed read ends the run; a block that cannot be read ends the
    // pass, which the walk may have gone on with when its payload went
    // missing only after the walk had seen it there.
    bool reportFailure(const PipelineItem& item) {
        reportBlockFailure(item.failure, item.block);
        if (endsTheRun(item.failure)) {
            status_ = item.failure;
            return false;
        }
        std::printf("Error Reading Block in Block %lld\n",
                    static_cast<long long>(item.values[kBlockCount]));
        endedEarly_ = true;
        return false;
    }

    RunState& run_;
    PassTotals walked_;        // the walk's
    PassTotals consumed_;      // the consumer's, up to the item it took last
    bool endedEarly_ = false;  // the consumer's
    rec2txt::Status status_;   // the consumer's
};

}  // namespace

rec2txt::Status runWritingPass(RunState& run, PassTotals& totals) {
    const rec2txt::FileHeader& header = run.recording.header();
    rec2txt::PipelineShape shape;
    shape.textCapacity = static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(header)) * 8;
    shape.threads = run.threads;
    if (rec2txt::blockStorageBytes(header) + shape.textCapacity > kLargestSharedSlot) {
        shape.threads = 1;
    }
    WritingStages stages(run);
    const rec2txt::Status ran = rec2txt::runPipeline(run.recording, stages, shape);
    if (!ran.ok()) {
        std::puts("Error allocating memory");
        return ran;
    }
    totals = stages.totals();
    return stages.status();
}
