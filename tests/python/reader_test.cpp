// The Python module's reader in C++: the scan over the info blocks, the
// stretches a window takes, and the decoding of blocks on several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "block_decoding.h"
#include "segments.h"
#include "support/hostile_recordings.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"
#include "timeline_scan.h"

namespace {

constexpr std::int32_t kChannels = 2;
constexpr std::int32_t kRows = 50;  // half a second at 100 per second
// One sample interval at 100 per second: 1000 / 100 = 10 ms. A block of 50 rows thus covers 500
// ms, which is why blocks whose ticks lie 500 apart follow each other without a gap.
constexpr std::int32_t kMs = 10;

// Interleaved samples that tell blocks, rows and channels apart: neighbours differ by 3, and one
// block's values span 297, less than the 1000 between blocks. From block 33 on the values pass the
// 16-bit range and the cast wraps them, which does no harm, as the tests compare with this same
// function.
std::vector<std::int16_t> samplesOf(std::int32_t block) {
    std::vector<std::int16_t> samples;
    for (std::int32_t i = 0; i < kRows * kChannels; ++i) {
        samples.push_back(static_cast<std::int16_t>(block * 1000 + i * 3 - 200));
    }
    return samples;
}

// Blocks at these ticks; a negative tick marks a damaged block (its check id
// wrong) at the tick's absolute value.
std::string writeRecording(const TempDir& dir, const std::vector<std::int64_t>& ticks) {
    HeaderFields header;
    header.sampleRate = 100;
    header.samplesPerSecond = 100 * kChannels;
    header.numChannels = kChannels;
    RecordingWriter writer(header);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        RawBlock raw;
        // Zero has no negative, so a block at tick 0 cannot be marked as damaged.
        raw.blockTick = static_cast<std::uint32_t>(ticks[i] < 0 ? -ticks[i] : ticks[i]);
        raw.checkId = ticks[i] < 0 ? 0x1234 : 0xA55A;
        // The samples follow from the block's place in the list, not from its tick, and a damaged
        // block uses up a place too.
        encodeSamples(samplesOf(static_cast<std::int32_t>(i)), raw.flags, raw.payload);
        writer.raw(raw);
    }
    // The name is the same on each call, so a second call in one directory replaces the first
    // recording.
    writer.save(dir.file("r.rec"));
    return dir.file("r.rec");
}

struct Stretch {
    std::vector<std::size_t> blocks;  // indexes in the scan
    std::int32_t firstSample;         // of the first block
    std::int64_t rows;
};

struct PlanCase {
    const char* name;
    std::vector<std::int64_t> ticks;
    rec2txt::TimeWindow window;
    bool salvage;
    std::vector<Stretch> stretches;
};

TEST(PlanSegments, BeginsAStretchAtEveryGapOverlapAndDamage) {
    // Row 0 of a block lies at its tick, and the window's end is not included. In the window from
    // 255 to 1010 the first block gives rows 26 to 49 (260 to 490 ms), the second all 50 and the
    // third only its row at 1000 ms: 24 + 50 + 1 = 75. A block at 0 ends at 500, so with the next
    // at 510 a whole interval is missing, with 509 less than one.
    const PlanCase cases[] = {
        {"continuous blocks are one stretch", {0, 500, 1000}, {}, false, {{{0, 1, 2}, 0, 150}}},
        {"a gap of one sample interval splits", {0, 510}, {}, false, {{{0}, 0, 50}, {{1}, 0, 50}}},
        {"less than an interval missing does not", {0, 509}, {}, false, {{{0, 1}, 0, 100}}},
        {"an overlap splits", {0, 490}, {}, false, {{{0}, 0, 50}, {{1}, 0, 50}}},
        {"salvaged damage splits though the times continue",
         {0, 500, -1000, 1500},
         {},
         true,
         {{{0, 1}, 0, 100}, {{2}, 0, 50}}},
        {"without salvage the read ends at damage",
         {0, 500, -1000, 1500},
         {},
         false,
         {{{0, 1}, 0, 100}}},
        {"the window cuts the edge blocks",
         {0, 500, 1000},
         {rec2txt::UnixMs{255}, rec2txt::UnixMs{1010}},
         false,
         {{{0, 1, 2}, 26, 75}}},
        {"a window in a gap takes nothing", {0, 2000}, {600, 2000}, false, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        auto recording = rec2txt::Recording::open(writeRecording(dir, c.ticks));
        ASSERT_TRUE(recording);
        auto scan = recpy::scanRecording(*recording);
        ASSERT_TRUE(scan);
        const auto plan = recpy::planSegments(*scan, c.window, kMs, c.salvage);
        ASSERT_EQ(plan.size(), c.stretches.size());
        for (std::size_t s = 0; s < plan.size(); ++s) {
            std::vector<std::size_t> blocks;
            for (const recpy::BlockPart& part : plan[s].parts) {
                blocks.push_back(part.block);
            }
            EXPECT_EQ(blocks, c.stretches[s].blocks);
            // The cut at the start is compared here; a wrong cut at the stretch's end shows in the
            // row total.
            EXPECT_EQ(plan[s].parts.front().samples.first, c.stretches[s].firstSample);
            EXPECT_EQ(plan[s].rows, c.stretches[s].rows);
        }
    }
}

TEST(ScanRecording, ReportsDamageAndGoesOnAtTheNextBlock) {
    const TempDir dir;
    auto recording = rec2txt::Recording::open(writeRecording(dir, {0, 500, -1000, 1500, 2000}));
    ASSERT_TRUE(recording);
    auto scan = recpy::scanRecording(*recording);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->damage.size(), 1U);
    const rec2txt::Damage& damage = scan->damage[0].damage;
    // The damaged third block has no entry in the scan's blocks but keeps its number: two good
    // blocks lie before it, it is number 3, counted from 1, and the block at index 2 is number 4.
    EXPECT_EQ(scan->damage[0].blocksBefore, 2U);
    EXPECT_EQ(damage.block, 3U);
    EXPECT_EQ(damage.reason.error, rec2txt::Error::badCheckId);
    ASSERT_TRUE(damage.resumedAt);
    // Reading resumes right behind the skipped bytes, and the next good block has to begin at that
    // same offset.
    EXPECT_EQ(*damage.resumedAt, damage.offset + damage.skippedBytes);
    ASSERT_EQ(scan->blocks.size(), 4U);
    EXPECT_EQ(scan->blocks[2].block.info.number, 4U);
    EXPECT_EQ(scan->blocks[2].block.info.offset, *damage.resumedAt);
    EXPECT_TRUE(scan->blocks[2].block.afterDamage);
    EXPECT_FALSE(scan->blocks[3].block.afterDamage);
}

// Every block whole, then every block but its first and last samples, on
// one thread and on several: each lands where its job points.
TEST(DecodeBlocks, PutsEachBlocksSamplesAndTimesWhereItsJobPoints) {
    const TempDir dir;
    std::vector<std::int64_t> ticks;
    for (std::int64_t i = 0; i < 40; ++i) {
        ticks.push_back(i * 500);
    }
    auto recording = rec2txt::Recording::open(writeRecording(dir, ticks));
    ASSERT_TRUE(recording);
    auto scan = recpy::scanRecording(*recording);
    ASSERT_TRUE(scan);
    // Channels count from 1 and go out in the order listed, so each output row holds channel 2,
    // then channel 1.
    const std::vector<std::int32_t> reversed = {2, 1};
    for (const std::int32_t trim : {0, 1}) {
        for (const unsigned threads : {1U, 3U, 0U}) {
            SCOPED_TRACE(testing::Message() << "trim " << trim << ", threads " << threads);
            const std::int32_t rows = kRows - 2 * trim;
            std::vector<std::int16_t> data(ticks.size() * static_cast<std::size_t>(rows) * 2);
            std::vector<std::int64_t> times(ticks.size() * static_cast<std::size_t>(rows));
            std::vector<recpy::DecodeJob> jobs;
            for (std::size_t b = 0; b < ticks.size(); ++b) {
                // Each job points at rows of its own, shared with no other job. With trim 1 a
                // block fills 48 rows, so block 2 starts at row 96, element 192 of data.
                const std::size_t row = b * static_cast<std::size_t>(rows);
                jobs.push_back(
                    {&scan->blocks[b], {trim, rows}, data.data() + row * 2, times.data() + row});
            }
            ASSERT_TRUE(recpy::decodeBlocks(*recording, jobs, reversed, threads).ok());
            for (std::size_t b = 0; b < ticks.size(); ++b) {
                const std::vector<std::int16_t> written = samplesOf(static_cast<std::int32_t>(b));
                for (std::int32_t r = 0; r < rows; ++r) {
                    const std::size_t at =
                        b * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r);
                    // Index of channel 1's sample in the interleaved source; channel 2's follows
                    // it. Block 2 with trim 1 and r 0 gives stored 2: data[192] must be
                    // written[3], 1809, data[193] must be written[2], 1806, and the time 1000 + 10
                    // = 1010.
                    const auto stored = static_cast<std::size_t>((r + trim) * kChannels);
                    ASSERT_EQ(data[at * 2], written[stored + 1]);
                    ASSERT_EQ(data[at * 2 + 1], written[stored]);
                    ASSERT_EQ(times[at], ticks[b] + (r + trim) * kMs);
                }
            }
        }
    }
}

TEST(DecodeBlocks, FailsWhenABlockChangedSinceTheScan) {
    const TempDir dir;
    const std::string path = writeRecording(dir, {0, 500});
    auto recording = rec2txt::Recording::open(path);
    ASSERT_TRUE(recording);
    auto scan = recpy::scanRecording(*recording);
    ASSERT_TRUE(scan);
    // Rewrites the file under the open recording. The second block keeps its samples and only its
    // tick moves from 500 to 700, so the decoder has to hold the block against what the scan
    // found. The first block stays the same, which is why the job takes the second.
    writeRecording(dir, {0, 700});
    std::vector<std::int16_t> data(kRows * kChannels);
    std::vector<std::int64_t> times(kRows);
    const std::vector<std::int32_t> both = {1, 2};
    const recpy::DecodeJob job{&scan->blocks[1], {0, kRows}, data.data(), times.data()};
    EXPECT_EQ(recpy::decodeBlocks(*recording, std::span(&job, 1), both, 2).error,
              rec2txt::Error::recordingChanged);
}

// The recordings crafted after the faults found by attack: the scan, the
// stretches of the whole recording with and without salvage, and the
// decoding of every sample they take, as the module's reads run them. Under
// the sanitizers this holds the module's reader to defined behaviour.
class HostileRecordingRead : public testing::TestWithParam<HostileRecording> {};

TEST_P(HostileRecordingRead, ScansPlansAndDecodesEverySampleTaken) {
    const TempDir dir;
    writeFile(dir.file("in.rec"), GetParam().bytes);
    auto recording = rec2txt::Recording::open(dir.file("in.rec"));
    ASSERT_TRUE(recording);
    auto scan = recpy::scanRecording(*recording);
    ASSERT_TRUE(scan) << rec2txt::describe(scan.status().error);
    const rec2txt::FileHeader& header = recording->header();
    std::vector<std::int32_t> channels;
    // Every channel, highest first, so the decoding also has to reorder them.
    for (std::int32_t c = header.numChannels; c >= 1; --c) {
        channels.push_back(c);
    }
    for (const bool salvage : {false, true}) {
        SCOPED_TRACE(salvage ? "salvage" : "no salvage");
        const auto plan = recpy::planSegments(*scan, {}, header.msPerSample, salvage);
        std::int64_t rows = 0;
        for (const recpy::SegmentPlan& segment : plan) {
            rows += segment.rows;
        }
        // Sized to exactly the rows planned, so a write beyond them leaves the buffer, where the
        // sanitizers can report it. A plan without stretches gives no jobs, and decoding still has
        // to succeed.
        std::vector<std::int16_t> data(static_cast<std::size_t>(rows) * channels.size());
        std::vector<std::int64_t> times(static_cast<std::size_t>(rows));
        std::vector<recpy::DecodeJob> jobs;
        std::int64_t row = 0;
        for (const recpy::SegmentPlan& segment : plan) {
            for (const recpy::BlockPart& part : segment.parts) {
                // part.row counts from the start of its stretch, and row is the total of the
                // stretches before it.
                const auto at = static_cast<std::size_t>(row + part.row);
                jobs.push_back({&scan->blocks[part.block], part.samples,
                                data.data() + at * channels.size(), times.data() + at});
            }
            row += segment.rows;
        }
        for (const unsigned threads : {1U, 3U}) {
            EXPECT_TRUE(recpy::decodeBlocks(*recording, jobs, channels, threads).ok());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, HostileRecordingRead, testing::ValuesIn(hostileRecordings()),
                         [](const testing::TestParamInfo<HostileRecording>& param) {
                             std::string name = param.param.name;
                             // GoogleTest takes only letters, digits and underscores in the name
                             // of a parameterized case, and the names must still differ from each
                             // other after the exchange.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
