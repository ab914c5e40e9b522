// The library's block reader: every field of every block read back as the
// writer wrote it, decoding into spans of a given capacity, and readers
// that share one recording.

#include "rec2txt/block_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

using rec2txt::BlockStep;
using rec2txt::Error;
using Samples = std::vector<std::int16_t>;

// Two channels at 100 per second; block k has 3 + k samples per channel,
// sample j of channel c being 1000 * c + 100 * k + j (two bytes each).
Samples blockSamples(int k) {
    // Block 1 starts 1100, 2100, 1101, 2101: channel 1 comes first within each row, and the
    // thousands, hundreds and units of a value name its channel, block and sample.
    Samples interleaved;
    for (int j = 0; j < 3 + k; ++j) {
        for (int c = 1; c <= 2; ++c) {
            interleaved.push_back(static_cast<std::int16_t>(1000 * c + 100 * k + j));
        }
    }
    return interleaved;
}

// Each field set here differs from block to block, so a value read from the wrong block or place
// shows. Alarm a of block k is 16 * k + a, so block 2 has 32, 33, 34 and so on. The top bit of
// statusFlags shows whether all 16 bits come back.
BlockFields fieldsOf(int k) {
    BlockFields fields;
    fields.blockTick = 36'000'000 + 60'000 * static_cast<std::uint32_t>(k);
    fields.blockDate = 1'764'583'200 + 60 * static_cast<std::uint32_t>(k);
    fields.statusFlags = static_cast<std::uint16_t>(0x8000 | k);
    for (std::size_t a = 0; a < fields.alarms.size(); ++a) {
        fields.alarms[a] = static_cast<std::uint8_t>(16 * k + static_cast<int>(a));
    }
    return fields;
}

// Holds one recording of three blocks, written and opened anew for each test. Tests read it
// through recording_ and take a BlockMemory of its own for each reader.
class Blocks : public testing::Test {
  protected:
    void SetUp() override {
        HeaderFields header;
        header.numChannels = 2;
        header.samplesPerSecond = 200;
        RecordingWriter writer(header);
        for (int k = 0; k < 3; ++k) {
            writer.block(fieldsOf(k), blockSamples(k));
        }
        writer.save(dir_.file("in.rec"));
        auto opened = rec2txt::Recording::open(dir_.file("in.rec"));
        // A fatal failure here keeps GoogleTest from running the test body, so the tests may use
        // recording_ unchecked.
        ASSERT_TRUE(opened.ok());
        recording_.emplace(std::move(opened).value());
    }

    // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
    // one. The caller keeps the result for as long as it uses the reader that was given its
    // storage().
    rec2txt::BlockMemory memory() const {
        auto memory = rec2txt::BlockMemory::allocate(recording_->header());
        EXPECT_TRUE(memory.ok());
        return std::move(memory).value();
    }

    TempDir dir_;
    std::optional<rec2txt::Recording> recording_;
};

TEST_F(Blocks, GiveEveryInfoBlockFieldAndWhereTheyLie) {
    rec2txt::BlockMemory storage = memory();
    rec2txt::BlockReader reader(*recording_, storage.storage());
    const std::int32_t flagLen = recording_->header().flagLen;
    // Where the next block has to start. blockSize covers the 24 info bytes, the flag array and
    // the payload, so adding it for each block leads to the one after.
    std::uint64_t offset = rec2txt::kFirstBlockOffset;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(reader.next(), BlockStep::block);
        const rec2txt::BlockInfo& block = reader.block();
        const BlockFields expected = fieldsOf(k);
        EXPECT_EQ(block.number, static_cast<std::uint64_t>(k + 1));
        EXPECT_EQ(block.offset, offset);
        EXPECT_EQ(block.info.checkId, rec2txt::kCheckId);
        EXPECT_EQ(block.info.statusFlags, expected.statusFlags);
        EXPECT_EQ(block.info.alarmChans, expected.alarms);
        EXPECT_EQ(block.info.blockDate, expected.blockDate);
        EXPECT_EQ(block.info.blockTick, expected.blockTick);
        const std::int64_t payload = 2 * 2 * (3 + k);
        EXPECT_EQ(block.payloadLength, payload);
        EXPECT_EQ(block.info.blockSize, 24 + flagLen + payload);
        EXPECT_EQ(block.sampleCount, 2 * (3 + k));
        EXPECT_EQ(block.samplesPerChannel, 3 + k);
        ASSERT_TRUE(reader.skipPayload().ok());
        offset += static_cast<std::uint64_t>(block.info.blockSize);
    }
    EXPECT_EQ(reader.next(), BlockStep::end);
    EXPECT_EQ(reader.trailingBytes(), 0U);
}

TEST_F(Blocks, DecodeIntoSpansNeverPastTheirCapacity) {
    rec2txt::BlockMemory storage = memory();
    rec2txt::BlockReader reader(*recording_, storage.storage());
    ASSERT_EQ(reader.next(), BlockStep::block);
    ASSERT_TRUE(reader.readPayload().ok());
    const rec2txt::BlockSamples samples = reader.samples();  // 3 per channel

    std::array<std::int16_t, 8> out{};
    // A value that no sample has, so elements the decoder left alone can be told from written
    // ones.
    out.fill(-1);
    const std::span<std::int16_t> all(out);
    // The arguments after the channel are the first and the last sample, counted from 0 and both
    // included: 1 to 2 gives two samples, which just fill the span. The range 0 to 2 further down
    // is three samples and is refused for the same span.
    const auto two = rec2txt::decodeChannel(samples, 2, 1, 2, all.first(2));
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(*two, 2);
    EXPECT_EQ((Samples{out[0], out[1], out[2]}), (Samples{2001, 2002, -1}));

    EXPECT_EQ(rec2txt::decodeChannel(samples, 1, 0, 2, all.first(2)).status().error,
              Error::spanTooSmall);
    EXPECT_EQ(rec2txt::decodeChannel(samples, 3, 0, 2, all).status().error, Error::noSuchChannel);
    EXPECT_EQ(rec2txt::decodeInterleaved(samples, all.first(5)).status().error,
              Error::spanTooSmall);
    const std::array<std::int32_t, 2> reversed{2, 1};
    EXPECT_EQ(rec2txt::decodeChannels(samples, reversed, all.first(5)).status().error,
              Error::spanTooSmall);
    // Channels count from 1, so 0 is as unknown as 3 in a recording of two.
    const std::array<std::int32_t, 1> none{0};
    EXPECT_EQ(rec2txt::decodeChannels(samples, none, all).status().error, Error::noSuchChannel);
    EXPECT_EQ((Samples{out[0], out[1], out[2]}), (Samples{2001, 2002, -1}))
        << "a refused decode wrote";

    const auto rows = rec2txt::decodeChannels(samples, reversed, all.first(6));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, 3);
    EXPECT_EQ(Samples(out.begin(), out.begin() + 6), (Samples{2000, 1000, 2001, 1001, 2002, 1002}));
}

// Readers of their own over one recording do not disturb each other.
TEST_F(Blocks, ReadersInTurnsReadWhatEachReadsAlone) {
    rec2txt::BlockMemory first = memory();
    rec2txt::BlockMemory second = memory();
    rec2txt::BlockReader a(*recording_, first.storage());
    rec2txt::BlockReader b(*recording_, second.storage());
    ASSERT_EQ(a.next(), BlockStep::block);
    // Reader a holds its first payload while b runs through the whole recording. If the two shared
    // storage or a place in the file, the checks after the loop would show it.
    ASSERT_TRUE(a.readPayload().ok());
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(b.next(), BlockStep::block);
        ASSERT_TRUE(b.readPayload().ok());
        Samples decoded(static_cast<std::size_t>(2 * (3 + k)));
        ASSERT_TRUE(rec2txt::decodeInterleaved(b.samples(), decoded).ok());
        EXPECT_EQ(decoded, blockSamples(k));
    }
    Samples decoded(6);
    ASSERT_TRUE(rec2txt::decodeInterleaved(a.samples(), decoded).ok());
    EXPECT_EQ(decoded, blockSamples(0));
    EXPECT_EQ(b.next(), BlockStep::end);
    EXPECT_EQ(a.next(), BlockStep::block);
    EXPECT_EQ(a.block().number, 2U);
}

// One block and the error it must cause. The error of next() is checked first; payload counts only
// where next() is expected to give the block, and a case with both left at none describes a good
// block.
struct DamageCase {
    const char* name;
    RawBlock block;
    std::size_t cutAfterBlock = 0;  // bytes cut off the file's end
    Error next = Error::none;       // what next() fails with, if it does
    Error payload = Error::none;    // what readPayload() fails with
};

// A blockSize given here goes into the block whatever the payload's length, so a case can state a
// size that does not fit.
RawBlock withPayload(std::size_t bytes, std::optional<std::int32_t> blockSize = std::nullopt) {
    RawBlock block;
    block.payload.assign(bytes, 0);
    block.blockSize = blockSize;
    return block;
}

RawBlock withCheckId(std::uint16_t checkId) {
    RawBlock block = withPayload(3);
    block.checkId = checkId;
    return block;
}

// One channel, samplesPerSecond 300: flagLen 2251, payloads up to 36000
// bytes, at most 18000 samples a block.
TEST(DamagedBlocks, FailWithTheirOwnError) {
    HeaderFields header;
    header.numChannels = 1;
    // The smallest blockSize that can be right: 24 + 2251 = 2275. At one less, 2274, the flag
    // array no longer fits.
    const std::int32_t infoAndFlags = 24 + RecordingWriter(header).flagLen();
    // Each payload byte is one sample here. Where a block breaks several limits, the expected
    // error fixes which is reported: 36000 bytes fit the buffer but exceed both sample limits and
    // must fail as tooManySamples, while 36001 must fail as payloadTooLarge. Cutting 3 + 100 bytes
    // removes the payload and the end of the flag array; cutting 1 touches only the payload, so
    // next() still succeeds and readPayload() fails.
    const DamageCase cases[] = {
        {"byte-swapped check id", withCheckId(0x5AA5), 0, Error::badCheckId},
        {"file cut in the flag array", withPayload(3), 3 + 100, Error::cutFlagArray},
        {"blockSize below info and flags", withPayload(3, infoAndFlags - 1), 0,
         Error::blockTooSmall},
        {"payload beyond the buffer", withPayload(36001), 0, Error::payloadTooLarge},
        {"more samples than the flags have bits", withPayload(36000), 0, Error::tooManySamples},
        {"more than 12000 samples of one channel", withPayload(12001), 0,
         Error::tooManySamplesPerChannel},
        {"file cut in the payload", withPayload(3), 1, Error::none, Error::cutPayload},
        {"a good block of 12000 samples", withPayload(12000)},
    };
    TempDir dir;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer(header);
        writer.raw(c.block);
        writer.save(dir.file("in.rec"), writer.contents().size() - c.cutAfterBlock);
        const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
        ASSERT_TRUE(recording.ok());
        auto memory = rec2txt::BlockMemory::allocate(recording->header());
        ASSERT_TRUE(memory.ok());
        rec2txt::BlockReader reader(*recording, memory->storage());
        const BlockStep step = reader.next();
        if (c.next != Error::none) {
            EXPECT_EQ(step, BlockStep::failed);
            EXPECT_EQ(reader.failure().error, c.next);
            continue;
        }
        ASSERT_EQ(step, BlockStep::block);
        EXPECT_EQ(reader.readPayload().error, c.payload);
    }
}

// Two recordings open at once, read in turns, give what each gives alone.
TEST(Recordings, ReadInTurnsGiveWhatEachGivesAlone) {
    TempDir dir;
    std::vector<Samples> alone[2];
    HeaderFields header;
    header.numChannels = 2;
    // Recording 0 gets three blocks and recording 1 four, so one ends while the other goes on.
    for (int r = 0; r < 2; ++r) {
        RecordingWriter writer(header);
        for (int k = 0; k < 3 + r; ++k) {
            Samples samples = blockSamples(k);
            for (std::int16_t& sample : samples) {
                // Moves the second recording's values up by 5000, clear of the first's, so a
                // mix-up of the two shows; the largest, 7305, still fits in 16 bits.
                sample = static_cast<std::int16_t>(sample + 5000 * r);
            }
            writer.block(static_cast<std::uint32_t>(1000 * k), samples);
            alone[r].push_back(samples);
        }
        writer.save(dir.file("in" + std::to_string(r) + ".rec"));
    }
    // The arrays keep the recordings and memories in place for the readers built on them, and
    // readers, declared last, is destroyed first.
    std::optional<rec2txt::Recording> recordings[2];
    std::optional<rec2txt::BlockMemory> memories[2];
    std::optional<rec2txt::BlockReader> readers[2];
    for (int r = 0; r < 2; ++r) {
        auto opened = rec2txt::Recording::open(dir.file("in" + std::to_string(r) + ".rec"));
        ASSERT_TRUE(opened.ok());
        recordings[r].emplace(std::move(opened).value());
        auto memory = rec2txt::BlockMemory::allocate(recordings[r]->header());
        ASSERT_TRUE(memory.ok());
        memories[r].emplace(std::move(memory).value());
        readers[r].emplace(*recordings[r], memories[r]->storage());
    }
    std::vector<Samples> inTurns[2];
    // Ends after a pass in which neither reader gave a block. The shorter recording is asked again
    // after its end and must go on giving none. A failed step counts as no block too, and the
    // comparison at the end then finds samples missing.
    for (bool more = true; more;) {
        more = false;
        for (int r = 0; r < 2; ++r) {
            if (readers[r]->next() != BlockStep::block) {
                continue;
            }
            more = true;
            ASSERT_TRUE(readers[r]->readPayload().ok());
            Samples decoded(static_cast<std::size_t>(readers[r]->block().sampleCount));
            ASSERT_TRUE(rec2txt::decodeInterleaved(readers[r]->samples(), decoded).ok());
            inTurns[r].push_back(decoded);
        }
    }
    EXPECT_EQ(inTurns[0], alone[0]);
    EXPECT_EQ(inTurns[1], alone[1]);
}

TEST(BlockMemory, IsRefusedForAHeaderThatBlocksCannotBeReadWith) {
    HeaderFields fields;
    // Opening accepts nine channels; the refusal comes only when memory for the blocks is
    // allocated, before a reader can be made.
    fields.numChannels = 9;
    TempDir dir;
    RecordingWriter(fields).save(dir.file("in.rec"));
    const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
    ASSERT_TRUE(recording.ok());
    EXPECT_EQ(rec2txt::BlockMemory::allocate(recording->header()).status().error,
              Error::tooManyChannels);
}

}  // namespace
