/*
 * Writes one text file of samples per channel in two passes over the recording. The first,
 * countTxtSamples, adds up the samples in the window without their payloads, because each file's
 * header states the count before any sample line. The second, writeTxtExport, runs TxtWriter on a
 * pipeline: walk plans blocks, format turns each into one text per channel, and consume creates
 * the files at the start block and appends the texts. Afterwards the samples written are compared
 * with the count passed in. Files are removed after a failure or a mismatch, but kept when both
 * passes ended at the same damage.
 */
#include "rectool/export/txt/txt_export.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "rec2txt/block_reader.h"
#include "rec2txt/converter/sample_text.h"
#include "rec2txt/converter/tick_pass.h"
#include "rectool/export/group_texts.h"
#include "rectool/output/duration_text.h"
#include "rectool/output/folders.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/timeline/timeline_walk.h"
#include "toolkit/pipeline.h"

namespace rectool {

namespace {

using rec2txt::TickStep;
using rec2txt::TimeTick;

void reportDamage(const rec2txt::BlockInfo& block, const rec2txt::Status& failure) {
    std::fprintf(stderr,
                 "rectool: block %llu at offset %llu: %s; the export stops here, as rec2txt's "
                 "passes do\n",
                 static_cast<unsigned long long>(block.number),
                 static_cast<unsigned long long>(block.offset), describeFailure(failure).c_str());
}

// Returns 1 so that a caller can hand the result straight on as the exit status; countTxtSamples
// uses only the message.
int reportFailure(const TxtExport& job, const rec2txt::Status& failure) {
    std::fprintf(stderr, "rectool: %s: %s\n", job.recording.c_str(),
                 describeFailure(failure).c_str());
    return 1;
}

// What the consumer needs of a block the writing pass takes.
struct TakenBlock {
    std::int32_t first = 0;  // samples taken
    // Inclusive, so the defaults 0 and -1 describe an empty range.
    std::int32_t last = -1;
    bool isStart = false;
    bool hasGap = false;
    std::int32_t gapMs = 0;
    TimeTick prevLastTick = 0;  // of the block before's last sample
    TimeTick firstTick = 0;     // of the first sample taken, for the start block
};

// How a pass ended.
struct PassEnd {
    TickStep step = TickStep::end;  // end, damage or failed
    rec2txt::BlockInfo block{};
    rec2txt::Status failure;
};

// The writing pass on the block pipeline: the walk plans the blocks, the
// workers make each file's lines of a block, and the consumer creates the
// files, reports gaps and writes the lines, in file order.
class TxtWriter final : public toolkit::PipelineStages<TakenBlock> {
  public:
    TxtWriter(const rec2txt::Recording& recording, const TxtExport& job, std::uint64_t count)
        : recording_(recording), job_(job), count_(count), reported_(job.paths.size()) {}

    void walk(toolkit::PipelineFeed<TakenBlock>& feed) override;
    std::size_t format(const TakenBlock& taken, const toolkit::BlockView& block,
                       std::span<char> out) const override;
    bool consume(const toolkit::Finished<TakenBlock>& done) override;

    // Closes the files; false when any write or close failed.
    [[nodiscard]] bool finish();
    // Removes the files of a run that could not complete them.
    void discard();
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] const PassEnd& end() const { return end_; }
    [[nodiscard]] const rec2txt::Status& workerFailure() const { return workerFailure_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }

  private:
    bool begin(TimeTick firstTick);
    bool failedWrite(std::size_t index);

    // Both references are held for the whole run, so the recording and the job must outlive the
    // writer.
    const rec2txt::Recording& recording_;
    const TxtExport& job_;
    std::uint64_t count_;
    PassEnd end_;  // the walk's
    // The consumer's.
    std::vector<Output> files_;
    // Sized from the paths at construction, as files_ grows only in begin; both use the index of
    // job_.paths.
    std::vector<bool> reported_;  // a file's failure has had its message
    rec2txt::Status workerFailure_;
    std::uint64_t written_ = 0;  // samples of one channel
    bool failed_ = false;
};

// One message for each file that fails, and none for a reader that left.
bool TxtWriter::failedWrite(std::size_t index) {
    if (!reported_[index] && !files_[index].pipeClosed()) {
        std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", job_.paths[index].c_str(),
                     std::strerror(files_[index].error()));
    }
    reported_[index] = true;
    // Set for a closed pipe too: that case gets no message, but the run still ends with status 1.
    // The constant false lets callers write `ok() || failedWrite(i)`.
    failed_ = true;
    return false;
}

// Runs when consume meets the start block, so a window without one creates no files. The header
// text is formatted once, being the same for every channel; count_ came in as 32 bits, so the cast
// loses nothing.
bool TxtWriter::begin(TimeTick firstTick) {
    char header[rec2txt::kSampleTextHeaderCapacity];
    const std::size_t length = rec2txt::formatSampleTextHeader(
        header, static_cast<std::uint32_t>(count_), recording_.header().msPerSample, firstTick);
    for (std::size_t i = 0; i < job_.paths.size(); ++i) {
        if (const int failed = makeFoldersFor(job_.paths[i]); failed != 0) {
            std::fprintf(stderr, "rectool: %s: cannot be made: %s\n",
                         folderOf(job_.paths[i]).c_str(), std::strerror(failed));
            // An empty output keeps files_ in step with job_.paths. Marking the path as reported
            // keeps finish from printing a second message if closing this entry fails.
            files_.emplace_back();
            reported_[i] = true;
            failed_ = true;
            return false;
        }
        files_.push_back(Output::create(job_.paths[i]));
        if (!files_.back().ok()) {
            std::fprintf(stderr, "rectool: %s: cannot be created: %s\n", job_.paths[i].c_str(),
                         std::strerror(files_.back().error()));
            reported_[i] = true;
            failed_ = true;
            return false;
        }
        // Results are not checked here; a failure shows up in consume's check after a later write
        // or when finish closes the file.
        files_.back().write(job_.heading);
        files_.back().write("\r\n");
        files_.back().write(std::string_view(header, length));
    }
    return true;
}

void TxtWriter::walk(toolkit::PipelineFeed<TakenBlock>& feed) {
    rec2txt::TickPass pass(recording_, feed.storage(), job_.window,
                           rec2txt::TakenPayloads::elsewhere);
    for (;;) {
        // Fetched anew for each block, so that the pass uses the storage the feed offers now and
        // not that of a block already submitted.
        pass.useStorage(feed.storage());
        const TickStep step = pass.next();
        if (step != TickStep::taken) {
            // Copied out because the pass ends with this function, while writeTxtExport reads the
            // outcome after the pipeline has run. When submit refuses a block instead, end_ keeps
            // its default step, and the reason lies in failed_ or workerFailure_ if the consumer
            // stopped the run.
            end_ = {step, pass.block(), pass.failure()};
            return;
        }
        const rec2txt::BlockPlan& plan = pass.plan();
        toolkit::BlockJob job;
        job.block = pass.block();
        // A block that gives no samples is submitted all the same, since consume may still have to
        // create the files or report a gap for it.
        job.work = plan.takesSamples();
        // Tells the pipeline that the samples are wanted but this pass has not read their payload.
        job.payloadUnread = job.work && !pass.payloadRead();
        job.decode = job.work;
        const TakenBlock taken{plan.firstIndex, plan.lastIndex, plan.isStart,
                               plan.hasGap,     plan.gapMs,     pass.times().prevLastTick,
                               plan.firstTick};
        if (!feed.submit(job, taken)) {
            return;
        }
    }
}

// Reads the job and the recording's header but none of the consumer's members, so workers can run
// it while consume changes those.
std::size_t TxtWriter::format(const TakenBlock& taken, const toolkit::BlockView& block,
                              std::span<char> out) const {
    const auto stride = static_cast<std::size_t>(recording_.header().numChannels);
    const std::span<const std::int16_t> decoded = block.interleaved;
    GroupTextsWriter lines(out, job_.channels.size());
    for (std::size_t i = 0; i < job_.channels.size(); ++i) {
        char* at = lines.cursor();
        const auto column = static_cast<std::size_t>(job_.channels[i] - 1);
        for (std::int32_t k = taken.first; k <= taken.last; ++k) {
            // With 3 channels recorded, sample 4 of channel 2 is element 4 * 3 + 1 = 13.
            const std::size_t index = static_cast<std::size_t>(k) * stride + column;
            // The plan lies within the block's samples.
            if (index < decoded.size()) {
                at += rec2txt::formatSampleLine(at, decoded[index]);
            }
        }
        lines.close(i, at);
    }
    return lines.size();
}

bool TxtWriter::consume(const toolkit::Finished<TakenBlock>& done) {
    if (!done.failure.ok()) {
        workerFailure_ = done.failure;
        return false;
    }
    const TakenBlock& taken = done.item;
    // Must come before any text is written, as the writes below index files_.
    if (taken.isStart && !begin(taken.firstTick)) {
        return false;
    }
    if (taken.hasGap) {
        const std::uint64_t number = done.job.block.number;
        // The sample count is the gap divided by the interval: 250 ms at 10 ms per sample is 25.
        std::fprintf(stderr,
                     "rectool: gap of %d ms (%d samples) between blocks %llu and %llu, after the "
                     "sample at %s of the day\n",
                     taken.gapMs, taken.gapMs / recording_.header().msPerSample,
                     static_cast<unsigned long long>(number - 1),
                     static_cast<unsigned long long>(number),
                     durationText(taken.prevLastTick).c_str());
    }
    if (!done.job.work) {
        return true;
    }
    // Counts one channel's samples, whatever the number of files, to match the header's count: 10
    // to 14 adds 5. It is added before the writes, so it says nothing about their success.
    written_ += static_cast<std::uint64_t>(taken.last - taken.first + 1);
    return forEachGroupText(done.text, job_.channels.size(),
                            [this](std::size_t i, std::string_view text) {
                                files_[i].write(text);
                                return files_[i].ok() || failedWrite(i);
                            });
}

void TxtWriter::discard() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        // The message is printed only where discard reports a removal. finish may have closed the
        // files by then.
        if (files_[i].discard()) {
            std::fprintf(stderr, "rectool: %s: removed, as it could not be completed\n",
                         job_.paths[i].c_str());
        }
    }
    files_.clear();
}

bool TxtWriter::finish() {
    bool ok = !failed_;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i].close()) {
            // failedWrite stands first so that it runs even when ok is already false; the loop
            // goes on to close the remaining files.
            ok = failedWrite(i) && ok;
        }
    }
    return ok;
}

// The samples the writing pass will write, as the counting pass adds them up.
std::uint64_t countSamples(const rec2txt::Recording& recording, rec2txt::BlockStorage storage,
                           const rec2txt::TickWindow& window, PassEnd& end) {
    rec2txt::TickPass pass(recording, storage, window, rec2txt::TakenPayloads::skipped);
    std::uint64_t count = 0;
    for (TickStep step = pass.next();; step = pass.next()) {
        if (step != TickStep::taken) {
            end = {step, pass.block(), pass.failure()};
            return count;
        }
        count += static_cast<std::uint64_t>(pass.plan().samplesTaken());
    }
}

}  // namespace

std::optional<std::uint32_t> countTxtSamples(const rec2txt::Recording& recording,
                                             const TxtExport& job) {
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        reportFailure(job, memory.status());
        return std::nullopt;
    }
    PassEnd counted;
    const std::uint64_t count = countSamples(recording, memory->storage(), job.window, counted);
    // Damage is not a failure here: the count up to it is returned, because the writing pass is
    // expected to end at the same block.
    if (counted.step == TickStep::failed) {
        reportFailure(job, counted.failure);
        return std::nullopt;
    }
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        std::fprintf(stderr,
                     "rectool: the window holds %llu samples, more than a txt file counts\n",
                     static_cast<unsigned long long>(count));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(count);
}

int writeTxtExport(const rec2txt::Recording& recording, const TxtExport& job, std::uint32_t count) {
    TxtWriter writer(recording, job, count);
    toolkit::PipelineShape shape;
    shape.threads = job.threads;
    // format moves its cursor on without checking the room left, so this must cover the largest
    // block with every line at its longest.
    shape.textCapacity = groupTextsCapacity(
        job.channels.size(),
        static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(recording.header())) *
            rec2txt::kLongestSampleLine);
    shape.memoryBudget = kBlocksInFlightMemory;
    const rec2txt::Status ran = toolkit::runPipeline(recording, writer, shape);
    // What ends the run after the files were begun leaves them incomplete.
    const auto failedRun = [&writer](int status) {
        writer.discard();
        return status;
    };
    if (!ran.ok()) {
        return failedRun(reportFailure(job, ran));
    }
    // Closing comes before the checks below because a write error may only appear at the close,
    // and files must not be reported complete before that.
    const bool closed = writer.finish();
    const PassEnd& end = writer.end();
    const rec2txt::Status& lost = writer.workerFailure();
    // Damage met by a worker is left to the comparison below: the walk had already accepted that
    // block, so it counts as a change of the recording.
    if (!lost.ok() && rec2txt::kindOf(lost.error) != rec2txt::ErrorKind::damage) {
        return failedRun(reportFailure(job, lost));
    }
    if (end.step == TickStep::failed) {
        return failedRun(reportFailure(job, end.failure));
    }
    if (writer.failed() || !closed) {
        return failedRun(1);
    }
    // A recording that grows, shrinks or changes between the passes leaves
    // a header line whose count the sample lines do not match; so does a
    // block whose samples went missing after the walk had seen them.
    if (writer.written() != count || !lost.ok()) {
        std::fprintf(stderr,
                     "rectool: %s: the recording changed during the export: %llu samples "
                     "counted, %llu written\n",
                     job.recording.c_str(), static_cast<unsigned long long>(count),
                     static_cast<unsigned long long>(writer.written()));
        return failedRun(1);
    }
    // The files stay in place here, since their headers match the samples written before the
    // damage; status 2 tells this apart from a full export.
    if (end.step == TickStep::damage) {
        reportDamage(end.block, end.failure);
        return 2;
    }
    return 0;
}

}  // namespace rectool
