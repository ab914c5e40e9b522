#include "rectool/txt_export.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/sample_text.h"
#include "rectool/iso_time.h"
#include "rectool/messages.h"
#include "rectool/output.h"

namespace rectool {

namespace {

using rec2txt::BlockOutcome;
using rec2txt::BlockPlan;
using rec2txt::BlockStep;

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

    // Calls take(plan, reader) for each block from the start block on;
    // take returns false to end the pass with a failure.
    template <typename Take>
    PassEnd run(bool readTaken, Take take);

    [[nodiscard]] const rec2txt::BlockReader& reader() const { return reader_; }

  private:
    rec2txt::BlockReader reader_;
    rec2txt::TickWindow window_;
    std::int32_t msPerSample_;
};

template <typename Take>
PassEnd TickPass::run(bool readTaken, Take take) {
    bool searching = true;
    rec2txt::TimeTick lastTick = 0;
    for (;;) {
        const BlockStep step = reader_.next();
        if (step == BlockStep::end) {
            return PassEnd::finished;
        }
        if (step == BlockStep::failed) {
            return PassEnd::damage;
        }
        const rec2txt::BlockTimes times =
            rec2txt::blockTimes(reader_.block().info.blockTick, reader_.block().samplesPerChannel,
                                msPerSample_, lastTick);
        const BlockPlan plan = rec2txt::planBlock(window_, msPerSample_, searching, times);
        const rec2txt::Status payload =
            readTaken && plan.takesSamples() ? reader_.readPayload() : reader_.skipPayload();
        if (!payload.ok()) {
            return PassEnd::damage;
        }
        lastTick = times.lastTick;
        if (plan.outcome == BlockOutcome::endsSearch) {
            return PassEnd::finished;
        }
        if (plan.outcome == BlockOutcome::beforeStart) {
            continue;
        }
        searching = false;
        if (!take(plan, times)) {
            return PassEnd::failure;
        }
        if (plan.endsPass) {
            return PassEnd::finished;
        }
    }
}

bool endsTheRun(const rec2txt::Status& failure) {
    return failure.error == rec2txt::Error::readFailed ||
           failure.error == rec2txt::Error::cannotReposition;
}

void reportDamage(const rec2txt::BlockReader& reader) {
    std::fprintf(stderr,
                 "rectool: block %llu at offset %llu: %s; the export stops here, as rec2txt's "
                 "passes do\n",
                 static_cast<unsigned long long>(reader.block().number),
                 static_cast<unsigned long long>(reader.block().offset),
                 describeFailure(reader.failure()).c_str());
}

class TxtWriter {
  public:
    TxtWriter(const rec2txt::Recording& recording, const TxtExport& job, std::uint64_t count)
        : recording_(recording),
          job_(job),
          count_(count),
          samples_(static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel) *
                   static_cast<std::size_t>(recording.header().numChannels)) {}

    bool take(const BlockPlan& plan, const rec2txt::BlockTimes& times,
              const rec2txt::BlockReader& reader);
    [[nodiscard]] bool finish();

  private:
    bool begin(const BlockPlan& plan);
    bool failedWrite(std::size_t index);

    const rec2txt::Recording& recording_;
    const TxtExport& job_;
    std::uint64_t count_;
    std::vector<Output> files_;
    std::vector<std::int16_t> samples_;
    std::string lines_;
};

bool TxtWriter::failedWrite(std::size_t index) {
    std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", job_.paths[index].c_str(),
                 std::strerror(files_[index].error()));
    return false;
}

bool TxtWriter::begin(const BlockPlan& plan) {
    char header[rec2txt::kSampleTextHeaderCapacity];
    const std::size_t length =
        rec2txt::formatSampleTextHeader(header, static_cast<std::uint32_t>(count_),
                                        recording_.header().msPerSample, plan.firstTick);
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

bool TxtWriter::take(const BlockPlan& plan, const rec2txt::BlockTimes& times,
                     const rec2txt::BlockReader& reader) {
    if (plan.isStart && !begin(plan)) {
        return false;
    }
    if (plan.hasGap) {
        const std::uint64_t number = reader.block().number;
        std::fprintf(stderr,
                     "rectool: gap of %d ms (%d samples) between blocks %llu and %llu, after the "
                     "sample at %s of the day\n",
                     plan.gapMs, plan.gapMs / recording_.header().msPerSample,
                     static_cast<unsigned long long>(number - 1),
                     static_cast<unsigned long long>(number),
                     durationText(times.prevLastTick).c_str());
    }
    if (!plan.takesSamples()) {
        return true;
    }
    // The plan lies within the block's samples, which fit the buffer.
    const auto decoded = rec2txt::decodeInterleaved(reader.samples(), samples_);
    if (!decoded) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(recording_.header().numChannels);
    for (std::size_t i = 0; i < job_.channels.size(); ++i) {
        lines_.resize(static_cast<std::size_t>(plan.samplesTaken()) * rec2txt::kLongestSampleLine);
        char* at = lines_.data();
        const auto column = static_cast<std::size_t>(job_.channels[i] - 1);
        for (std::int32_t k = plan.firstIndex; k <= plan.lastIndex; ++k) {
            at += rec2txt::formatSampleLine(
                at, samples_[static_cast<std::size_t>(k) * stride + column]);
        }
        files_[i].write(
            std::string_view(lines_.data(), static_cast<std::size_t>(at - lines_.data())));
        if (!files_[i].ok()) {
            return failedWrite(i);
        }
    }
    return true;
}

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
    TickPass pass(recording, storage, window);
    std::uint64_t count = 0;
    end = pass.run(false, [&](const BlockPlan& plan, const rec2txt::BlockTimes&) {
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
    if (counted == PassEnd::damage && endsTheRun(failure)) {
        std::fprintf(stderr, "rectool: %s\n", describeFailure(failure).c_str());
        return 1;
    }
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        std::fprintf(stderr,
                     "rectool: the window holds %llu samples, more than a txt file counts\n",
                     static_cast<unsigned long long>(count));
        return 1;
    }
    TxtWriter writer(recording, job, count);
    TickPass pass(recording, memory->storage(), job.window);
    const PassEnd end =
        pass.run(true, [&](const BlockPlan& plan, const rec2txt::BlockTimes& times) {
            return writer.take(plan, times, pass.reader());
        });
    const bool closed = writer.finish();
    if (end == PassEnd::failure || !closed) {
        return 1;
    }
    if (end == PassEnd::damage) {
        if (endsTheRun(pass.reader().failure())) {
            std::fprintf(stderr, "rectool: %s\n", describeFailure(pass.reader().failure()).c_str());
            return 1;
        }
        reportDamage(pass.reader());
        return 2;
    }
    return 0;
}

}  // namespace rectool
