// The block pipeline: entries come back in file order whatever the number
// of threads, a consumer that stops stops the walk, a worker's failed read
// of a payload reaches the consumer, and blocks too large for the budget
// go one at a time, as they would on one thread. What a stage throws on a
// worker or on the consumer's thread reaches the caller.

#include "toolkit/pipeline.h"

#include <gtest/gtest.h>

#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

struct Entry {
    std::uint64_t number = 0;
    bool past = false;  // a payload said to lie past the end of the file
};

// Reads every block, hands each on for its payload to be read and decoded
// by a worker, and keeps what comes back: the block number and the sum of
// its samples, in the consumer's order.
class Summing final : public toolkit::PipelineStages<Entry> {
  public:
    explicit Summing(const rec2txt::Recording& recording) : recording_(recording) {}

    std::size_t stopAfter = SIZE_MAX;   // entries the consumer takes
    std::uint64_t pastAt = 0;           // the block whose payload is said to lie past the end
    std::uint64_t formatThrowsAt = 0;   // the block whose format() lacks memory
    std::uint64_t consumeThrowsAt = 0;  // the block whose consume() lacks memory
    bool whole = false;                 // the workers read each block whole
    std::uint64_t changedAt = 0;        // the block the walk tells of otherwise than it is

    void walk(toolkit::PipelineFeed<Entry>& feed) override {
        rec2txt::BlockReader reader(recording_, feed.storage());
        for (;;) {
            reader.useStorage(feed.storage());
            if (reader.next() != rec2txt::BlockStep::block || !reader.skipPayload().ok()) {
                return;
            }
            toolkit::BlockJob job;
            job.block = reader.block();
            job.work = job.payloadUnread = job.decode = true;
            if (whole) {
                job.payloadUnread = false;
                job.unread = true;
            }
            if (reader.block().number == changedAt) {
                job.block.info.blockTick += 1;
            }
            Entry entry{reader.block().number, reader.block().number == pastAt};
            if (entry.past) {
                job.block.offset += 1U << 30;
            }
            if (!feed.submit(job, entry)) {
                walkStopped = true;
                return;
            }
        }
    }

    std::size_t format(const Entry& entry, const toolkit::BlockView& block,
                       std::span<char> out) const override {
        if (entry.number == formatThrowsAt) {
            throw std::bad_alloc();
        }
        const long long sum =
            std::accumulate(block.interleaved.begin(), block.interleaved.end(), 0LL);
        const std::string text = std::to_string(entry.number) + ":" + std::to_string(sum) + " ";
        text.copy(out.data(), std::min(text.size(), out.size()));
        return std::min(text.size(), out.size());
    }

    bool consume(const toolkit::Finished<Entry>& done) override {
        if (done.item.number == consumeThrowsAt) {
            throw std::bad_alloc();
        }
        if (!done.failure.ok()) {
            failures.push_back(done.failure.error);
            return false;
        }
        taken += std::string(done.text.data(), done.text.size());
        return ++count < stopAfter;
    }

    std::string taken;
    std::size_t count = 0;
    std::vector<rec2txt::Error> failures;
    bool walkStopped = false;

  private:
    const rec2txt::Recording& recording_;
};

// 200 blocks of growing length, 2 channels.
std::string savedRecording(const TempDir& dir) {
    HeaderFields header;
    header.sampleRate = 100;
    header.samplesPerSecond = 200;
    header.numChannels = 2;
    RecordingWriter writer(header);
    for (std::uint32_t b = 0; b < 200; ++b) {
        std::vector<std::int16_t> samples;
        for (std::uint32_t i = 0; i < 2 * (b + 1); ++i) {
            samples.push_back(static_cast<std::int16_t>((b * 31 + i * 7) % 600 - 300));
        }
        writer.block(36'000'000 + b * 1000, samples);
    }
    writer.save(dir.file("a.rec"));
    return dir.file("a.rec");
}

std::string run(const rec2txt::Recording& recording, unsigned threads, std::size_t budget,
                Summing& stages) {
    toolkit::PipelineShape shape;
    shape.threads = threads;
    shape.textCapacity = 64;
    shape.memoryBudget = budget;
    EXPECT_TRUE(toolkit::runPipeline(recording, stages, shape).ok());
    return stages.taken;
}

TEST(Pipeline, GivesTheEntriesInFileOrderOnAnyNumberOfThreads) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(savedRecording(dir));
    ASSERT_TRUE(recording);
    Summing one(*recording);
    const std::string alone = run(*recording, 1, std::size_t{5} << 19, one);
    EXPECT_EQ(one.count, 200U);
    EXPECT_EQ(alone.substr(0, 9), "1:-593 2:");
    for (const unsigned threads : {2U, 3U, 8U, 0U}) {
        Summing many(*recording);
        EXPECT_EQ(run(*recording, threads, std::size_t{5} << 19, many), alone) << threads;
    }
    // A budget of less than two slots runs everything on this thread, alike.
    Summing tight(*recording);
    EXPECT_EQ(run(*recording, 8, 100, tight), alone);
}

TEST(Pipeline, AConsumerThatStopsStopsTheWalk) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(savedRecording(dir));
    ASSERT_TRUE(recording);
    for (const unsigned threads : {1U, 4U}) {
        Summing stages(*recording);
        stages.stopAfter = 10;
        (void)run(*recording, threads, std::size_t{5} << 19, stages);
        EXPECT_EQ(stages.count, 10U) << threads;
        EXPECT_TRUE(stages.walkStopped) << threads;
    }
}

TEST(Pipeline, AWorkersFailedReadReachesTheConsumerInItsPlace) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(savedRecording(dir));
    ASSERT_TRUE(recording);
    for (const unsigned threads : {1U, 4U}) {
        Summing stages(*recording);
        stages.pastAt = 50;
        (void)run(*recording, threads, std::size_t{5} << 19, stages);
        EXPECT_EQ(stages.count, 49U) << threads;
        EXPECT_EQ(stages.failures, std::vector{rec2txt::Error::cutPayload}) << threads;
    }
}

// A lack of memory on any thread is thrown to the caller once every thread
// has stopped, as on one thread: never std::terminate, never a hang.
TEST(Pipeline, WhatAStageThrowsOnAnyThreadReachesTheCaller) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(savedRecording(dir));
    ASSERT_TRUE(recording);
    toolkit::PipelineShape shape;
    shape.textCapacity = 64;
    shape.memoryBudget = std::size_t{5} << 19;
    for (const unsigned threads : {1U, 4U}) {
        shape.threads = threads;
        Summing inFormat(*recording);
        inFormat.formatThrowsAt = 50;
        EXPECT_THROW((void)toolkit::runPipeline(*recording, inFormat, shape), std::bad_alloc)
            << threads;
        EXPECT_LT(inFormat.count, 50U) << threads;
        Summing inConsume(*recording);
        inConsume.consumeThrowsAt = 50;
        EXPECT_THROW((void)toolkit::runPipeline(*recording, inConsume, shape), std::bad_alloc)
            << threads;
        EXPECT_EQ(inConsume.count, 49U) << threads;
    }
}

// Read whole by the workers, each block is checked against what the walk
// told of it: the same entries, and a block told of otherwise reaches the
// consumer as changed, in its place.
TEST(Pipeline, AWholeBlockReadByAWorkerIsCheckedAgainstTheWalk) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(savedRecording(dir));
    ASSERT_TRUE(recording);
    Summing read(*recording);
    const std::string expected = run(*recording, 1, std::size_t{5} << 19, read);
    for (const unsigned threads : {1U, 3U, 8U}) {
        Summing whole(*recording);
        whole.whole = true;
        EXPECT_EQ(run(*recording, threads, std::size_t{5} << 19, whole), expected) << threads;
        Summing changed(*recording);
        changed.whole = true;
        changed.changedAt = 120;
        (void)run(*recording, threads, std::size_t{5} << 19, changed);
        EXPECT_EQ(changed.count, 119U) << threads;
        EXPECT_EQ(changed.failures, std::vector{rec2txt::Error::recordingChanged}) << threads;
    }
}

// The threads hand the last entries on and end, run after run, however
// few the blocks and many the threads.
TEST(Pipeline, EndsRunAfterRunOnAFewBlocks) {
    const TempDir dir;
    HeaderFields header;
    RecordingWriter writer(header);
    for (std::uint32_t b = 0; b < 3; ++b) {
        writer.block(36'000'000 + b * 1000, std::vector<std::int16_t>(300, 7));
    }
    writer.save(dir.file("few.rec"));
    auto recording = rec2txt::Recording::open(dir.file("few.rec"));
    ASSERT_TRUE(recording);
    for (unsigned round = 0; round < 400; ++round) {
        Summing stages(*recording);
        (void)run(*recording, 2 + round % 15, std::size_t{5} << 19, stages);
        ASSERT_EQ(stages.count, 3U) << round;
    }
}

}  // namespace
