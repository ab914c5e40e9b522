/*
 * Writes the samples of a time window as text, one file for each chosen channel, in two passes
 * over the blocks. The files' header carries the number of samples, so countSamples() first plans
 * the blocks without reading payloads, and TxtWriter then plans them again by the same rules in
 * TickPass and writes. The recording must therefore be readable twice. In the second pass walk()
 * submits planned blocks, format() makes their lines on the workers, and consume() writes them.
 * runTxtExport() returns 0 when done, 2 when the export stopped at a damaged block, and 1 for
 * other failures.
 */
#include "rectool/txt_export.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/pipeline.h"
#include "rec2txt/planned_item.h"
#include "rec2txt/converter/sample_text.h"
#include "rectool/block_walk.h"
#include "rectool/group_texts.h"
#include "rectool/iso_time.h"
#include "rectool/messages.h"
#include "rectool/output.h"

namespace rectool {

namespace {

using rec2txt::BlockOutcome;
using rec2txt::BlockPlan;
using rec2txt::BlockStep;
using rec2txt::TimeTick;

// A pass cut short by the window's end counts as finished. damage covers any block the reader
// failed on, read errors included, which endsTheRun() tells apart later; failure means that take
// returned false.
enum class PassEnd : std::uint8_t { finished, damage, failure };

// One of the converter's passes over the blocks, in file order: it ends at
// the end of the data, at the first block that cannot be read, or where the
// window ends.
class TickPass {
  public:
    TickPass(const rec2txt::Recording& recording, rec2txt::BlockStorage storage,
             const rec2txt::TickWindow& window)
        : reader_(recording, storage),
          window_(window),
          msPerSample_(recording.header().msPerSample) {}

    // Calls take(plan, times) for each block from the start block on,
    // read into nextStorage(); take returns false to end the pass with a
    // failure.
    template <typename NextStorage, typename Take>
    PassEnd run(bool readTaken, NextStorage nextStorage, Take take);

    [[nodiscard]] const rec2txt::BlockReader& reader() const { return reader_; }

  private:
    rec2txt::BlockReader reader_;
    rec2txt::TickWindow window_;
    std::int32_t msPerSample_;
};

template <typename NextStorage, typename Take>
PassEnd TickPass::run(bool readTaken, NextStorage nextStorage, Take take) {
    bool searching = true;
    rec2txt::TimeTick lastTick = 0;
    for (;;) {
        // Storage is asked for before each read because a block submitted by the writing pass may
        // still be with a worker. The counting pass gives the same storage each time.
        reader_.useStorage(nextStorage());
        const BlockStep step = reader_.next();
        if (step == BlockStep::end) {
            return PassEnd::finished;
        }
        if (step == BlockStep::failed) {
            return PassEnd::damage;
        }
        // The times are worked out against the last tick of the block before, or 0 for the first
        // one.
        const rec2txt::BlockTimes times =
            rec2txt::blockTimes(reader_.block().info.blockTick, reader_.block().samplesPerChannel,
                                msPerSample_, lastTick);
        const BlockPlan plan = rec2txt::planBlock(window_, msPerSample_, searching, times);
        // The payload is read only for a pass that wants it and a block that gives samples. The
        // counting pass skips them all.
        const rec2txt::Status payload =
            readTaken && plan.takesSamples() ? reader_.readPayload() : reader_.skipPayload();
        if (!payload.ok()) {
            return PassEnd::damage;
        }
        // This has to precede the outcome tests, so that a block before the start still serves as
        // the predecessor of the next one.
        lastTick = times.lastTick;
        // The search is over without a start block, so take is not called for this block.
        if (plan.outcome == BlockOutcome::endsSearch) {
            return PassEnd::finished;
        }
        if (plan.outcome == BlockOutcome::beforeStart) {
            continue;
        }
        // From the first block taken on, planBlock() is told that the search for the start is
        // over.
        searching = false;
        if (!take(plan, times)) {
            return PassEnd::failure;
        }
        // Tested after take, since the block that ends the pass has samples to hand on.
        if (plan.endsPass) {
            return PassEnd::finished;
        }
    }
}

// These two are failures to read the file rather than faults in its data, and give exit code 1
// instead of 2.
bool endsTheRun(const rec2txt::Status& failure) {
    return failure.error == rec2txt::Error::readFailed ||
           failure.error == rec2txt::Error::cannotReposition;
}

void reportDamage(const rec2txt::BlockInfo& block, const rec2txt::Status& failure) {
    std::fprintf(stderr,
                 "rectool: block %llu at offset %llu: %s; the export stops here, as rec2txt's "
                 "passes do\n",
                 static_cast<unsigned long long>(block.number),
                 static_cast<unsigned long long>(block.offset), describeFailure(failure).c_str());
}

// The writing pass on the block pipeline: the walk plans the blocks, the
// workers make each file's lines of a block, and the consumer creates the
// files, reports gaps and writes the lines, in file order.
class TxtWriter final : public rec2txt::PipelineStages {
  public:
    // The recording and the job are held by reference and must outlive the writer. count has to
    // fit 32 bits, which runTxtExport() checks.
    TxtWriter(const rec2txt::Recording& recording, const TxtExport& job, std::uint64_t count)
        : recording_(recording), job_(job), count_(count) {}

    void walk(rec2txt::PipelineFeed& feed) override;
    std::size_t format(const rec2txt::PipelineItem& item, const rec2txt::BlockSamples& samples,
                       std::span<char> out) const override;
    bool consume(const rec2txt::PipelineItem& item, std::span<const char> lines) override;

    [[nodiscard]] bool finish();
    // The consumer's failure comes first because the walk may already have finished when a write
    // of its last blocks fails. Ask only after the pipeline has run.
    [[nodiscard]] PassEnd end() const { return failed_ ? PassEnd::failure : end_; }
    [[nodiscard]] const rec2txt::BlockInfo& endBlock() const { return endBlock_; }
    [[nodiscard]] const rec2txt::Status& endFailure() const { return endFailure_; }

  private:
    bool begin(TimeTick firstTick);
    bool failedWrite(std::size_t index);

    const rec2txt::Recording& recording_;
    const TxtExport& job_;
    std::uint64_t count_;
    // The walk's.
    PassEnd end_ = PassEnd::finished;
    rec2txt::BlockInfo endBlock_{};
    rec2txt::Status endFailure_;
    // The consumer's.
    std::vector<Output> files_;
    bool failed_ = false;
};

// The result is always false, so that callers can report and fail in one expression.
bool TxtWriter::failedWrite(std::size_t index) {
    std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", job_.paths[index].c_str(),
                 std::strerror(files_[index].error()));
    return false;
}

// Runs when the start block reaches consume(). A window without a start block therefore creates no
// files. files_ is filled in the order of job_.paths, and the index i means the same channel in
// both and in job_.channels.
bool TxtWriter::begin(TimeTick firstTick) {
    char header[rec2txt::kSampleTextHeaderCapacity];
    const std::size_t length = rec2txt::formatSampleTextHeader(
        header, static_cast<std::uint32_t>(count_), recording_.header().msPerSample, firstTick);
    for (std::size_t i = 0; i < job_.paths.size(); ++i) {
        files_.push_back(Output::create(job_.paths[i]));
        if (!files_.back().ok()) {
            std::fprintf(stderr, "rectool: %s: cannot be created: %s\n", job_.paths[i].c_str(),
                         std::strerror(files_.back().error()));
            return false;
        }
        files_.back().write(job_.heading);
        files_.back().write("\r\n");
        files_.back().write(std::string_view(header, length));
    }
    return true;
}

void TxtWriter::walk(rec2txt::PipelineFeed& feed) {
    TickPass pass(recording_, feed.storage(), job_.window);
    end_ = pass.run(
        true, [&feed] { return feed.storage(); },
        [&](const BlockPlan& plan, const rec2txt::BlockTimes& times) {
            rec2txt::PipelineItem item;
            item.block = pass.reader().block();
            // The plan travels inside the item, and consume() gets it back with carriedPlan().
            rec2txt::carryPlan(item, plan, times);
            return feed.submit(item);
        });
    // The reader goes away with this function, so the block and the failure it ended on are kept
    // for the report in runTxtExport().
    endBlock_ = pass.reader().block();
    endFailure_ = pass.reader().failure();
}

// Several workers run this at once, so it changes no member. It puts the lines of the channels one
// group after another into out, whose size runTxtExport() sets for the largest block, and
// consume() splits them again.
std::size_t TxtWriter::format(const rec2txt::PipelineItem& item,
                              const rec2txt::BlockSamples& samples, std::span<char> out) const {
    // Each thread decodes into a buffer of its own, sized for any block.
    thread_local std::vector<std::int16_t> decoded;
    const auto stride = static_cast<std::size_t>(recording_.header().numChannels);
    decoded.resize(static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel) * stride);
    // The plan lies within the block's samples, which fit the buffer.
    if (!rec2txt::decodeInterleaved(samples, decoded)) {
        return 0;
    }
    GroupTextsWriter lines(out, job_.channels.size());
    for (std::size_t i = 0; i < job_.channels.size(); ++i) {
        char* at = lines.cursor();
        // Channels count from 1 and columns from 0. With 4 channels, channel 3 is column 2, and
        // its sample k = 10 lies at 10 * 4 + 2 = 42.
        const auto column = static_cast<std::size_t>(job_.channels[i] - 1);
        // Both ends of the range are included.
        for (std::int32_t k = item.first; k <= item.last; ++k) {
            at += rec2txt::formatSampleLine(at,
                                            decoded[static_cast<std::size_t>(k) * stride + column]);
        }
        lines.close(i, at);
    }
    return lines.size();
}

bool TxtWriter::consume(const rec2txt::PipelineItem& item, std::span<const char> lines) {
    const rec2txt::CarriedPlan plan = rec2txt::carriedPlan(item);
    // The files must exist before the gap report and the writes below, which index files_.
    if (plan.isStart && !begin(plan.firstTick)) {
        failed_ = true;
        return false;
    }
    if (plan.hasGap) {
        const std::uint64_t number = item.block.number;
        // A gap of 40 ms at 5 ms per sample is reported as 8 samples.
        const std::int32_t gapMs = plan.gapMs;
        std::fprintf(stderr,
                     "rectool: gap of %d ms (%d samples) between blocks %llu and %llu, after the "
                     "sample at %s of the day\n",
                     gapMs, gapMs / recording_.header().msPerSample,
                     static_cast<unsigned long long>(number - 1),
                     static_cast<unsigned long long>(number),
                     durationText(plan.prevLastTick).c_str());
    }
    const bool written =
        forEachGroupText(lines, job_.channels.size(), [this](std::size_t i, std::string_view text) {
            files_[i].write(text);
            return files_[i].ok() || failedWrite(i);
        });
    failed_ = !written;
    return written;
}

// Closing goes on after a failure, so that each file that fails gets its message. A failed close
// counts as a failed write.
bool TxtWriter::finish() {
    bool ok = true;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (!files_[i].close()) {
            ok = failedWrite(i) && ok;
        }
    }
    return ok;
}

// The samples the writing pass will write, as the counting pass adds them up.
std::uint64_t countSamples(const rec2txt::Recording& recording, rec2txt::BlockStorage storage,
                           const rec2txt::TickWindow& window, PassEnd& end,
                           rec2txt::Status& failure) {
    // The sum is 64 bits wide, so a window too large for the header is still counted in full and
    // can be refused.
    TickPass pass(recording, storage, window);
    std::uint64_t count = 0;
    end = pass.run(
        false, [storage] { return storage; },
        [&](const BlockPlan& plan, const rec2txt::BlockTimes&) {
            count += static_cast<std::uint64_t>(plan.samplesTaken());
            return true;
        });
    failure = pass.reader().failure();
    return count;
}

}  // namespace

int runTxtExport(const rec2txt::Recording& recording, const TxtExport& job) {
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        std::fprintf(stderr, "rectool: %s\n", describeFailure(memory.status()).c_str());
        return 1;
    }
    PassEnd counted = PassEnd::finished;
    rec2txt::Status failure;
    const std::uint64_t count =
        countSamples(recording, memory->storage(), job.window, counted, failure);
    // Other damage does not end the run here: the samples before it are still exported, and the
    // writing pass reports it.
    if (counted == PassEnd::damage && endsTheRun(failure)) {
        std::fprintf(stderr, "rectool: %s\n", describeFailure(failure).c_str());
        return 1;
    }
    // A count of 4,294,967,295 still fits the header's 32 bits; one more is refused before a file
    // is created.
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        std::fprintf(stderr,
                     "rectool: the window holds %llu samples, more than a txt file counts\n",
                     static_cast<unsigned long long>(count));
        return 1;
    }
    TxtWriter writer(recording, job, count);
    rec2txt::PipelineShape shape;
    shape.threads = job.threads;
    // Room for the longest line for each sample of the largest block, for each channel.
    shape.textCapacity = groupTextsCapacity(
        job.channels.size(),
        static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(recording.header())) *
            rec2txt::kLongestSampleLine);
    shape.memoryBudget = kBlocksInFlightMemory;
    // Blocks too large for two slots within the budget go one at a time.
    if (2 * (rec2txt::blockStorageBytes(recording.header()) + shape.textCapacity) >
        shape.memoryBudget) {
        shape.threads = 1;
    }
    const rec2txt::Status ran = rec2txt::runPipeline(recording, writer, shape);
    if (!ran.ok()) {
        std::fprintf(stderr, "rectool: %s\n", describeFailure(ran).c_str());
        return 1;
    }
    // The files are closed before the end is judged, so that an export cut short by damage is
    // written out too, and a failed close gives 1 rather than 2.
    const bool closed = writer.finish();
    if (writer.end() == PassEnd::failure || !closed) {
        return 1;
    }
    if (writer.end() == PassEnd::damage) {
        if (endsTheRun(writer.endFailure())) {
            std::fprintf(stderr, "rectool: %s\n", describeFailure(writer.endFailure()).c_str());
            return 1;
        }
        reportDamage(writer.endBlock(), writer.endFailure());
        return 2;
    }
    return 0;
}

}  // namespace rectool
