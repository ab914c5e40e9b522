// The converter's block reading: every way a block ends a pass, with its
// message, and the block buffers it reads into.

#include "extract/read_block.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <string>

#include "extract/block_buffers.h"
#include "support/header_phase.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// A recording opened by the header phase, with its block buffers.
class BlockReading : public testing::Test {
  protected:
    // A limit shorter than the file cuts it there. Some tests open several files in turn, so the
    // old reader goes first, before the recording and buffers it was built on are replaced. The
    // buffers come after openQuietly because allocatemem is given no channel count and depends on
    // the header just opened.
    void open(const RecordingWriter& writer, std::size_t limit = SIZE_MAX) {
        writer.save(dir_.file("in.rec"), limit);
        reader_.reset();
        recording_ = openQuietly(dir_.file("in.rec"), dir_.file("out"));
        ASSERT_TRUE(recording_);
        buffers_ = BlockBuffers{};
        ASSERT_EQ(allocatemem(buffers_), 0);
        reader_.emplace(*recording_, storageOf(buffers_));
    }

    // The result of the next readBlock and what it printed.
    int next(std::string& printed) {
        testing::internal::CaptureStdout();
        const int result = readBlock(*reader_, decodedCount_);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // The end of the data is result -1 with nothing printed, unlike a failure, which is 1 with a
    // message.
    void expectEnd() {
        std::string printed;
        EXPECT_EQ(next(printed), -1);
        EXPECT_EQ(printed, "");
    }

    void expectFailure(const std::string& message) {
        std::string printed;
        EXPECT_EQ(next(printed), 1);
        EXPECT_EQ(printed, message + "\n");
    }

    std::uint32_t blockTick() const { return reader_->block().info.blockTick; }
    std::int64_t payloadLength() const { return reader_->block().payloadLength; }

    TempDir dir_;
    std::optional<rec2txt::Recording> recording_;
    BlockBuffers buffers_;
    std::optional<rec2txt::BlockReader> reader_;
    // Starts at a count no block can have, so the 0 expected for an empty payload must come from
    // readBlock.
    std::int32_t decodedCount_ = -1;
};

// 300 times 60 gives 18000 samples. At two bytes each they fill 36000 bytes, and at one flag bit
// each 2250 bytes, to which flagLen adds one. With a single channel, the samples of a block all
// count towards the limit per channel.
HeaderFields oneChannel() {
    HeaderFields header;
    header.numChannels = 1;
    header.samplesPerSecond = 300;  // flagLen 2251, payload up to 36000, 18000 samples
    return header;
}

TEST_F(BlockReading, ReadsBlocksInFileOrderThenEndsSilently) {
    RecordingWriter writer;
    writer.block(1000, {1, 2, 3, 300, -300, 6}).block(2000, {7, 8, 9});
    open(writer);
    std::string printed;
    ASSERT_EQ(next(printed), 0);
    EXPECT_EQ(blockTick(), 1000U);
    // Four samples fit in one byte each, and 300 and -300 take two.
    EXPECT_EQ(payloadLength(), 8);
    EXPECT_EQ(decodedCount_, 6);
    ASSERT_EQ(next(printed), 0);
    EXPECT_EQ(blockTick(), 2000U);
    EXPECT_EQ(decodedCount_, 3);
    EXPECT_EQ(printed, "");
    expectEnd();
}

TEST_F(BlockReading, TakesAnInfoBlockCutShortAsTheEndOfTheData) {
    RecordingWriter writer;
    writer.block(1000, {1, 2, 3});
    // The number of bytes kept of the second block's 24 info bytes; even 23 still count as a quiet
    // end.
    for (std::size_t cut : {1U, 12U, 23U}) {
        SCOPED_TRACE(cut);
        RecordingWriter withTail = writer;
        withTail.block(2000, {4, 5, 6});
        open(withTail, writer.contents().size() + cut);
        std::string printed;
        ASSERT_EQ(next(printed), 0);
        expectEnd();
    }
}

TEST_F(BlockReading, ReadsABlockWithAnEmptyPayload) {
    RecordingWriter writer;
    writer.raw(RawBlock{});
    open(writer);
    std::string printed;
    EXPECT_EQ(next(printed), 0);
    EXPECT_EQ(decodedCount_, 0);
}

TEST_F(BlockReading, RefusesAByteSwappedCheckId) {
    RecordingWriter writer;
    RawBlock block;
    block.checkId = 0x5AA5;
    open(writer.raw(block));
    expectFailure("ERROR -- Bad Header Check ID");
}

TEST_F(BlockReading, ReportsAFileCutInsideTheFlagArray) {
    RecordingWriter writer;
    writer.block(1000, {1, 2, 3});
    // The first block starts at 32036 and its info takes 24 bytes, which leaves 100 bytes of the
    // flag array. Once the info block is whole, a short file is a failure and no longer a quiet
    // end.
    open(writer, 32036 + 24 + 100);
    expectFailure("ERROR -- End of file reading the flag array");
}

TEST_F(BlockReading, ReportsAFileCutInsideThePayload) {
    RecordingWriter writer;
    writer.block(1000, {1, 2, 3});
    open(writer, writer.contents().size() - 1);
    expectFailure("Block Read Error");
}

TEST_F(BlockReading, ReportsABlockSizeBelowItsInfoAndFlags) {
    RecordingWriter writer;
    // Info and flags take flagLen + 24 bytes, so the first size is one too small even for an empty
    // payload. The last is the smallest 32-bit value, written as a subtraction because 2147483648
    // does not fit an int.
    for (std::int32_t size : {writer.flagLen() + 23, 0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(size);
        RawBlock block;
        block.payload = {1, 2, 3};
        block.blockSize = size;
        // raw adds to the writer it is called on, so a copy keeps each file to one block.
        open(RecordingWriter(writer).raw(block));
        expectFailure("Block Read Error");
    }
}

TEST_F(BlockReading, RefusesAPayloadLargerThanItsBuffer) {
    RecordingWriter writer(oneChannel());
    RawBlock block;
    block.blockSize = writer.flagLen() + 24 + 36001;
    block.payload.assign(36001, 0);
    open(writer.raw(block));
    expectFailure("ERROR -- Block payload of 36001 bytes is larger than 36000 bytes");
}

TEST_F(BlockReading, RefusesMoreSamplesThanTmpDataHolds) {
    RecordingWriter writer(oneChannel());
    RawBlock block;
    // The bytes fit the payload buffer but decode to one sample too many. They also exceed 12000
    // per channel, so the expected message fixes which limit is reported first.
    block.payload.assign(18001, 0);
    open(writer.raw(block));
    expectFailure("ERROR -- Block holds more than 18000 samples");
}

TEST_F(BlockReading, RefusesMoreSamplesThanTheFlagArrayHasBits) {
    RecordingWriter writer(oneChannel());
    RawBlock block;
    block.payload.assign(36000, 0);  // 36000 one-byte samples, 18008 flag bits
    open(writer.raw(block));
    expectFailure("ERROR -- Block holds more than 18000 samples");
}

TEST_F(BlockReading, RefusesMoreThan12000SamplesPerChannel) {
    RecordingWriter writer(oneChannel());
    RawBlock block;
    // 12001 is below the 18000 of the whole block, so the limit per channel is what refuses it;
    // exactly 12000 must pass.
    block.payload.assign(12001, 0);
    open(RecordingWriter(writer).raw(block));
    expectFailure("ERROR -- Block holds more than 12000 samples per channel");
    block.payload.assign(12000, 0);
    open(RecordingWriter(writer).raw(block));
    std::string printed;
    EXPECT_EQ(next(printed), 0);
    EXPECT_EQ(decodedCount_, 12000);
}

TEST(AllocateMem, GivesEveryChannelOfTheFileAnArray) {
    for (std::int32_t channels : {1, 8}) {
        TempDir dir;
        HeaderFields header;
        header.numChannels = channels;
        RecordingWriter(header).save(dir.file("in.rec"));
        const std::optional<rec2txt::Recording> recording =
            openQuietly(dir.file("in.rec"), dir.file("out"));
        BlockBuffers buffers;
        ASSERT_EQ(allocatemem(buffers), 0);
        for (std::int32_t slot = 0; slot < rec2txt::kMaxChannels; ++slot) {
            EXPECT_EQ(buffers.userData[static_cast<std::size_t>(slot)] != nullptr, slot < channels);
        }
    }
}

}  // namespace

#ifndef REC2TXT_SANITIZED  // the sanitizers need more address space than the limit leaves
namespace {

struct AllocationCase {
    rlim_t addressSpace;
    std::string failure;
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.failure;
}

class FailedAllocation : public testing::TestWithParam<AllocationCase> {};

TEST_P(FailedAllocation, NamesTheBufferAndEndsTheRun) {
    TempDir dir;
    HeaderFields header;
    // A buffer takes 120 bytes for each sample per second, and one more sample per second would
    // pass the 32-bit maximum of 2147483647.
    header.samplesPerSecond = 17895697;  // buffers of 2147483640 bytes
    RecordingWriter(header).save(dir.file("in.rec"));
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit limited = saved;
    // The child process inherits this limit. Lowering just the soft value lets the test raise it
    // again without privileges, and that happens before the first assertion that could leave the
    // test early.
    limited.rlim_cur = GetParam().addressSpace;
    setrlimit(RLIMIT_AS, &limited);
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "out.txt"}, dir.path());
    setrlimit(RLIMIT_AS, &saved);
    const std::string ending = GetParam().failure + "\nError allocating memory\n";
    ASSERT_GE(result.out.size(), ending.size()) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.out.find("User Selections"), std::string::npos);
    EXPECT_EQ(result.status, 1);
}

// 1536 MiB is 1610612736 bytes, less than one buffer, so the data block fails. 3 GiB is 3221225472
// bytes, room for one buffer but not two, so the data block succeeds and tmpData fails.
INSTANTIATE_TEST_SUITE_P(
    Limits, FailedAllocation,
    testing::Values(AllocationCase{1536ULL << 20, "Out of memory allocating for the data block!"},
                    AllocationCase{3ULL << 30, "Out of memory allocating the tmpData array!"}));

}  // namespace
#endif
