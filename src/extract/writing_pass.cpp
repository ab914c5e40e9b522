// The writing pass over the block pipeline: this thread goes through the
// blocks the counting pass listed, then reads and plans the blocks after
// them; workers read each listed block whole and check it against the list,
// decode the chosen channel and format its sample lines, and the consumer
// prints each block's messages and appends its lines in file order, so that
// the console and the file are those of one block after the other.

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "cli/time_text.h"
#include "extract/header_phase.h"
#include "extract/messages.h"
#include "extract/passes.h"
#include "rec2txt/converter/sample_text.h"
#include "rec2txt/converter/tick_pass.h"
#include "toolkit/pipeline.h"

namespace {

using rec2txt::TickStep;

// What an entry tells the consumer besides its block and its lines.
struct WrittenBlock {
    std::int64_t blockCount = 0;         // blocks the walk had read, this one included
    std::int64_t samplesReadBefore = 0;  // samples of the blocks before it
    rec2txt::Status failure;             // the block could not be read: nothing else holds
    std::int32_t first = 0;              // samples taken
    std::int32_t last = -1;
    bool isStart = false;
    bool hasGap = false;
    std::int32_t gapMs = 0;
    TimeTick prevLastTick = 0;  // of the block before's last sample
    TimeTick firstTick = 0;     // of the first sample taken, for the start block
};

// Samples decoded at once before their lines are made.
constexpr std::size_t kDecodeStep = 2048;

void warnOfGap(const WrittenBlock& block) {
    char gapText[40];
    char atText[40];
    timeTick2String(static_cast<TimeTick>(block.gapMs), gapText);
    timeTick2String(block.prevLastTick, atText);
    std::printf(
        "WARNING -- Gap of %s (%d samples) found in data at %s, between blocks %lld and "
        "%lld\n",
        gapText, block.gapMs / msPerSample, atText, static_cast<long long>(block.blockCount - 1),
        static_cast<long long>(block.blockCount));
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

// The entry of the block the pass holds, with the totals before it.
WrittenBlock entryOf(const rec2txt::TickPass& pass) {
    WrittenBlock entry;
    entry.blockCount = pass.blocksRead();
    entry.samplesReadBefore = pass.samplesRead();
    return entry;
}

// What the plan of a block at or after the start leaves to the consumer.
WrittenBlock takenEntryOf(const rec2txt::TickPass& pass) {
    WrittenBlock entry = entryOf(pass);
    const rec2txt::BlockPlan& plan = pass.plan();
    entry.samplesReadBefore -= pass.block().sampleCount;
    entry.first = plan.firstIndex;
    entry.last = plan.lastIndex;
    entry.isStart = plan.isStart;
    entry.hasGap = plan.hasGap;
    entry.gapMs = plan.gapMs;
    entry.prevLastTick = pass.times().prevLastTick;
    entry.firstTick = plan.firstTick;
    return entry;
}

// Where the pass stood before the block of an entry.
rec2txt::TickPlace placeOf(const WrittenBlock& entry, const rec2txt::BlockInfo& block) {
    return {block.offset, entry.blockCount - 1, entry.samplesReadBefore, entry.prevLastTick,
            entry.isStart};
}

class WritingStages final : public toolkit::PipelineStages<WrittenBlock> {
  public:
    explicit WritingStages(RunState& run) : run_(run) {}

    [[nodiscard]] rec2txt::Status status() const { return status_; }

    // The totals for the statistics: the walk's, unless the consumer met a
    // block that could not be read after all.
    [[nodiscard]] PassTotals totals() const { return endedEarly_ ? consumed_ : walked_; }

    // After a run that met a listed block changed since the counting pass:
    // the next run reads the blocks from that one on, as if there were no
    // list. False when there is nothing to do again.
    [[nodiscard]] bool readAgain() {
        readFrom_ = changedAt_;
        changedAt_.reset();
        return readFrom_.has_value();
    }

    // Goes through the list but for its last block, then reads and plans
    // the blocks from there as the counting pass did. Where a read block
    // gives samples, a worker reads its payload (or, on a pipe, the walk
    // does). A block that cannot be read is passed on for the consumer to
    // report, and ends the walk.
    void walk(toolkit::PipelineFeed<WrittenBlock>& feed) override {
        rec2txt::TickPass pass(run_.recording, feed.storage(), windowOf(run_.selections),
                               rec2txt::TakenPayloads::elsewhere);
        if (readFrom_) {
            pass.resumeAt(*readFrom_);
        } else if (!walkList(pass, feed)) {
            return;
        }
        for (;;) {
            pass.useStorage(feed.storage());
            const TickStep step = pass.next();
            walked_ = totalsOf(pass);
            if (step == TickStep::end) {
                return;
            }
            toolkit::BlockJob job;
            job.block = pass.block();
            if (step != TickStep::taken) {
                WrittenBlock entry = entryOf(pass);
                entry.failure = pass.failure();
                (void)feed.submit(job, entry);
                return;
            }
            job.work = pass.plan().takesSamples();
            job.payloadUnread = job.work && !pass.payloadRead();
            if (!feed.submit(job, takenEntryOf(pass))) {
                return;
            }
        }
    }
    // Decodes the chosen channel a step at a time into lines.
    std::size_t format(const WrittenBlock& entry, const toolkit::BlockView& block,
                       std::span<char> out) const override {
        std::array<std::int16_t, kDecodeStep> decoded;
        std::size_t written = 0;
        for (std::int32_t first = entry.first; first <= entry.last;
             first += static_cast<std::int32_t>(kDecodeStep)) {
            const std::int32_t last =
                std::min(entry.last, first + static_cast<std::int32_t>(kDecodeStep) - 1);
            const rec2txt::Result<std::int32_t> got = rec2txt::decodeChannel(
                block.samples, run_.selections.channel, first, last, decoded);
            const std::size_t count = got.ok() ? static_cast<std::size_t>(*got) : 0;
            written += formatSampleLines(std::span(decoded.data(), count), out.data() + written);
        }
        return written;
    }

    // The messages of the block, then its lines.
    bool consume(const toolkit::Finished<WrittenBlock>& done) override {
        const WrittenBlock& entry = done.item;
        consumed_.blockCount = entry.blockCount;
        consumed_.samplesRead = entry.samplesReadBefore;
        const rec2txt::Status failure = entry.failure.ok() ? done.failure : entry.failure;
        if (done.job.unread && failure.error == rec2txt::Error::recordingChanged) {
            changedAt_ = placeOf(entry, done.job.block);  // read again, with the walk's messages
            return false;
        }
        if (!failure.ok()) {
            return reportFailure(failure, done.job.block, entry.blockCount);
        }
        consumed_.samplesRead += done.job.block.sampleCount;
        if (entry.isStart) {
            status_ = beginOutput(run_, entry.firstTick);
            if (!status_.ok()) {
                return false;
            }
        }
        if (entry.hasGap) {
            warnOfGap(entry);
        }
        if (!done.job.work) {
            return true;
        }
        run_.samplesWritten += static_cast<std::uint64_t>(entry.last - entry.first + 1);
        appendSampleLines(run_.output, done.text);
        status_ = reportedWriteStatus(run_.output);
        return status_.ok();
    }

  private:
    // The listed blocks but the last, which the walk reads: where the list
    // ends, the pass goes on as a walk, with its checks and messages, and a
    // recording that has grown since the count goes on from there. The
    // list is of no use on a pipe. False when the consumer has stopped.
    bool walkList(rec2txt::TickPass& pass, toolkit::PipelineFeed<WrittenBlock>& feed) {
        const std::vector<ListedBlock>& listed = run_.blocks.blocks();
        if (listed.empty() || !run_.recording.seekable()) {
            return true;
        }
        pass.resumeAt(run_.blocks.start());
        for (std::size_t k = 0; k + 1 < listed.size(); ++k) {
            (void)feed.storage();  // waits for a slot
            const TickStep step = pass.replay(listed[k].info, listed[k].sampleCount);
            walked_ = totalsOf(pass);
            if (step != TickStep::taken) {
                return false;  // not so: the counting pass took every listed block
            }
            toolkit::BlockJob job;
            job.block = pass.block();
            job.unread = true;
            job.work = pass.plan().takesSamples();
            if (!feed.submit(job, takenEntryOf(pass))) {
                return false;
            }
        }
        return true;
    }

    // A failed read ends the run; a block that cannot be read ends the
    // pass, which the walk may have gone on with when its payload went
    // missing only after the walk had seen it there.
    bool reportFailure(const rec2txt::Status& failure, const rec2txt::BlockInfo& block,
                       std::int64_t blockCount) {
        reportBlockFailure(failure, block);
        if (rec2txt::kindOf(failure.error) != rec2txt::ErrorKind::damage) {
            status_ = failure;
            return false;
        }
        std::printf("Error Reading Block in Block %lld\n", static_cast<long long>(blockCount));
        endedEarly_ = true;
        return false;
    }

    RunState& run_;
    PassTotals walked_;                            // the walk's
    PassTotals consumed_;                          // the consumer's, up to the entry it took last
    bool endedEarly_ = false;                      // the consumer's
    rec2txt::Status status_;                       // the consumer's
    std::optional<rec2txt::TickPlace> changedAt_;  // the consumer's
    std::optional<rec2txt::TickPlace> readFrom_;   // of the walk of a run after one that met it
};

// What the largest block the counting pass took and its sample lines
// fill, when it listed them all; 0 otherwise.
std::size_t listedEntryBytes(const BlockList& list, std::int32_t numChannels) {
    if (!list.complete()) {
        return 0;
    }
    std::size_t most = 0;
    for (const ListedBlock& block : list.blocks()) {
        const auto lines = static_cast<std::size_t>(block.sampleCount / std::max(numChannels, 1));
        most = std::max(most, static_cast<std::size_t>(std::max(block.info.blockSize, 0)) +
                                  lines * rec2txt::kLongestSampleLine);
    }
    return most;
}

}  // namespace

rec2txt::Status runWritingPass(RunState& run, PassTotals& totals) {
    const rec2txt::FileHeader& header = run.recording.header();
    toolkit::PipelineShape shape;
    shape.textCapacity = static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(header)) * 8;
    shape.threads = run.threads;
    shape.entryBytes = listedEntryBytes(run.blocks, header.numChannels);
    WritingStages stages(run);
    do {
        const rec2txt::Status ran = toolkit::runPipeline(run.recording, stages, shape);
        if (!ran.ok()) {
            std::puts("Error allocating memory");
            return ran;
        }
    } while (stages.readAgain());
    totals = stages.totals();
    return stages.status();
}
