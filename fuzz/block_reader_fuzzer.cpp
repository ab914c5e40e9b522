// The recording library on arbitrary bytes after a usable file header: every
// block is read, decoded whole on every decoding path the processor has and
// compared with the plain reference decoder; each channel decoded alone,
// and in a window, all channels decoded in reverse order and every other
// channel must agree with it. A second reading with every other payload
// passed over must meet the same blocks and the same end. After damage, the
// block that findNextBlock offers must be one the reader reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "rec2txt/block_reader.h"
#include "rec2txt/resync.h"
#include "support/block_input.h"
#include "support/reference_decoder.h"
#include "support/require.h"
#include "support/scratch_dir.h"

namespace {

using rec2txt::BlockStep;

// What one step of a reading came to. Two readings are equal if they have the same number of steps
// and these three fields agree in each.
struct BlockResult {
    BlockStep step;
    rec2txt::Error error;
    std::int32_t sampleCount;
    friend bool operator==(const BlockResult&, const BlockResult&) = default;
};

// The decoders on one path against the reference's samples.
void checkDecodersOn(const rec2txt::BlockSamples& block,
                     const std::vector<std::int16_t>& reference) {
    const std::int32_t rows = block.samplesPerChannel();
    const auto width = static_cast<std::size_t>(block.numChannels);
    std::vector<std::int16_t> all(static_cast<std::size_t>(rows) * width);
    const auto interleaved = rec2txt::decodeInterleaved(block, all);
    require(interleaved.ok() && *interleaved == rows, "every group decodes");
    // Compares as many values as all holds, rows times width; samples of the block after its last
    // complete row are not compared.
    require(std::equal(all.begin(), all.end(), reference.begin()),
            "the fast decoder agrees with the reference");

    std::vector<std::int16_t> alone(static_cast<std::size_t>(rows));
    std::vector<std::int32_t> reversed(width);
    // Filling from the back gives the channels in falling order: for three channels {3, 2, 1}.
    std::iota(reversed.rbegin(), reversed.rend(), 1);
    for (std::int32_t channel = 1; channel <= block.numChannels; ++channel) {
        const auto got = rec2txt::decodeChannel(block, channel, 0, rows - 1, alone);
        require(got.ok() && *got == rows, "a channel decodes alone");
        for (std::int32_t i = 0; i < rows; ++i) {
            require(
                alone[static_cast<std::size_t>(i)] == all[static_cast<std::size_t>(i) * width +
                                                          static_cast<std::size_t>(channel - 1)],
                "a channel decoded alone equals its part of the whole block");
        }
        // A window that starts and ends inside the block.
        const std::int32_t first = rows / 3;
        // Inclusive, like first. Ten rows give the window 3 to 7, five samples; one row gives 0 to
        // 0; no rows give 0 to -1, an empty window that must decode as 0 samples.
        const std::int32_t last = rows - 1 - rows / 4;
        const auto window = rec2txt::decodeChannel(block, channel, first, last, alone);
        require(window.ok() && *window == std::max(last - first + 1, 0), "a window decodes");
        for (std::int32_t i = first; i <= last; ++i) {
            // The window is written from the start of alone, so row i is found at i - first.
            require(alone[static_cast<std::size_t>(i - first)] ==
                        all[static_cast<std::size_t>(i) * width +
                            static_cast<std::size_t>(channel - 1)],
                    "a window of a channel equals its part of the whole block");
        }
    }
    std::vector<std::int16_t> columns(all.size());
    require(rec2txt::decodeChannels(block, reversed, columns).ok(), "the channels decode");
    for (std::size_t k = 0; k < all.size(); ++k) {
        // k - k % width is the start of the row, and the rest mirrors the column. With three
        // channels, k = 3 must equal all[5], k = 4 all[4] and k = 5 all[3].
        require(columns[k] == all[k - k % width + (width - 1 - k % width)],
                "channels decoded in another order land in their columns");
    }
    std::vector<std::int32_t> everyOther;
    for (std::int32_t channel = 1; channel <= block.numChannels; channel += 2) {
        everyOther.push_back(channel);
    }
    std::vector<std::int16_t> some(static_cast<std::size_t>(rows) * everyOther.size());
    require(rec2txt::decodeChannels(block, everyOther, some).ok(), "some channels decode");
    for (std::size_t k = 0; k < some.size(); ++k) {
        const std::size_t row = k / everyOther.size();
        // Column c of the picked channels is channel 2c + 1, which is slot 2c of the full row.
        // With three channels, 1 and 3 are picked, and k = 3 is row 1, slot 2, or all[5].
        const std::size_t slot = 2 * (k % everyOther.size());
        require(some[k] == all[row * width + slot], "channels picked land in their columns");
    }
}

// Every decoding path this processor has, each against the reference.
void checkDecoders(const rec2txt::BlockSamples& read) {
    static const rec2txt::DecodePath cpu = rec2txt::cpuDecodePath();
    // The extra element keeps the vector from being empty, so data() points at real storage even
    // for a block without samples.
    std::vector<std::int16_t> reference(static_cast<std::size_t>(read.sampleCount) + 1);
    const std::int32_t decoded =
        decompressBuffer(reference.data(), read.sampleCount, read.flags.data(),
                         static_cast<std::int32_t>(read.flags.size()), read.payload.data(),
                         static_cast<std::int32_t>(read.payload.size()));
    // Checked before anything is compared, as the reference is only worth comparing with if it
    // decoded the full count.
    require(decoded == read.sampleCount, "a block that was read decodes as counted");
    const auto payloadLength = static_cast<std::int32_t>(read.payload.size());
    for (const rec2txt::DecodePath path :
         {rec2txt::DecodePath::scalar, rec2txt::DecodePath::ssse3, rec2txt::DecodePath::avx2,
          rec2txt::DecodePath::avx512}) {
        // Paths above the processor's own are passed over, since their instructions can't run
        // here.
        if (path > cpu) {
            continue;
        }
        require(rec2txt::countSamples(read.flags, payloadLength, path) ==
                    rec2txt::countSamples(read.flags, payloadLength),
                "every path counts the samples the portable count gives");
        // A copy of the description with its path replaced; read itself keeps the path the reader
        // chose.
        rec2txt::BlockSamples block = read;
        block.path = path;
        checkDecodersOn(block, reference);
    }
}

BlockResult resultOf(BlockStep step, const rec2txt::BlockReader& reader) {
    // The sample count is taken only for a block whose payload step succeeded; other steps get 0,
    // so no leftover count enters the comparison of two readings.
    return {step, reader.failure().error,
            step == BlockStep::block ? reader.block().sampleCount : 0};
}

// Reads the blocks from offset; every payload read and decoded, or every
// other one passed over.
std::vector<BlockResult> readBlocks(const rec2txt::Recording& recording,
                                    rec2txt::BlockStorage storage, bool passOver,
                                    std::uint64_t& failedAt) {
    rec2txt::BlockReader reader(recording, storage);
    std::vector<BlockResult> results;
    // With passOver the blocks alternate, the first skipped, the second read, the third skipped.
    // Without it skip stays false.
    for (bool skip = passOver;; skip = passOver && !skip) {
        BlockStep step = reader.next();
        if (step == BlockStep::block) {
            const rec2txt::Status payload = skip ? reader.skipPayload() : reader.readPayload();
            // A payload that can't be read or passed over ends the reading just as a failed next()
            // does.
            step = payload.ok() ? step : BlockStep::failed;
        }
        results.push_back(resultOf(step, reader));
        if (step != BlockStep::block) {
            // Set at a normal end too; the caller uses it only if the last step is failed.
            failedAt = reader.block().offset;
            return results;
        }
        // The samples exist only after readPayload, so a skipped block has nothing to decode.
        if (!skip) {
            checkDecoders(reader.samples());
        }
    }
}

void checkResync(const rec2txt::Recording& recording, rec2txt::BlockStorage storage,
                 std::uint64_t failedAt) {
    // Starts one byte after the damaged block's offset, so that the search can't offer that same
    // block again.
    const auto found = rec2txt::findNextBlock(recording, failedAt + 1, {});
    require(found.ok(), "a regular file can be searched");
    // Finding no further block is a valid answer, different from a search that failed.
    if (!found->has_value()) {
        return;
    }
    require((*found)->offset > failedAt, "the block found lies after the damage");
    // A new reader that starts at the offset found, so nothing from the failed reading carries
    // over.
    rec2txt::BlockReader reader(recording, storage, (*found)->offset);
    require(reader.next() == BlockStep::block, "the block found reads as a block");
    require(rec2txt::blockFullTime(reader.block().info.blockDate, reader.block().info.blockTick) ==
                (*found)->start,
            "the block found starts where the search said");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One directory serves every input of the process, and in.rec is written anew for each.
    static const ScratchDir dir;
    const BlockInput input = splitBlockInput(data, size);
    // The writer supplies just the header, and the input's bytes follow it as they are, so they
    // land where the blocks are read.
    std::vector<std::uint8_t> file = RecordingWriter(input.header).contents();
    file.insert(file.end(), input.blocks.begin(), input.blocks.end());
    dir.write("in.rec", file);

    const auto recording = rec2txt::Recording::open(dir.path("in.rec"));
    require(recording.ok() && rec2txt::checkHeader(recording->header()).ok(),
            "the chosen header opens and has no problem");
    auto memory = rec2txt::BlockMemory::allocate(recording->header());
    require(memory.ok(), "the block memory is allocated");
    std::uint64_t failedAt = 0;
    const std::vector<BlockResult> whole =
        readBlocks(*recording, memory->storage(), false, failedAt);
    std::uint64_t failedAgainAt = 0;
    require(readBlocks(*recording, memory->storage(), true, failedAgainAt) == whole,
            "passing over payloads meets the same blocks as reading them");
    // The list is never empty, since readBlocks adds a result for the step that ends it as well.
    if (whole.back().step == BlockStep::failed) {
        checkResync(*recording, memory->storage(), failedAt);
    }
    return 0;
}
