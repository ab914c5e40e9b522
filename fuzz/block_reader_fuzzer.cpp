// The block reader and decoders on arbitrary bytes after a file header that
// the header phase accepts. Every block is read whole, decoded and split into
// its channels; each channel is also decoded alone, as the writing pass does,
// and must agree. A second reading with the payloads passed over, as the
// counting pass does, must meet the same blocks and the same end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording/block_reader.h"
#include "recording/decode.h"
#include "recording/header.h"
#include "support/block_input.h"
#include "support/quiet_console.h"
#include "support/require.h"
#include "support/scratch_dir.h"

namespace {

struct BlockResult {
    int status;
    std::int32_t decodedCount;
};

void checkEveryChannelAlone(const BlockBuffers& buffers, std::int32_t decoded) {
    static std::vector<std::int16_t> alone(kMaxSamplesPerChannel);
    const std::int32_t perChannel = decoded / headerNumChannels();
    for (std::int32_t slot = 0; slot < headerNumChannels(); ++slot) {
        decodeChannel(buffers.flagArray.get(), flagLen, buffers.payload.get(),
                      payloadLengthOf(buffers), decoded, headerNumChannels(), slot, 0,
                      perChannel - 1, alone.data());
        const std::int16_t* split = buffers.userData[static_cast<std::size_t>(slot)].get();
        require(std::equal(alone.begin(), alone.begin() + perChannel, split),
                "a channel decoded alone equals its part of the whole block");
    }
}

std::vector<BlockResult> readWhole(std::FILE* recording, BlockBuffers& buffers) {
    std::vector<BlockResult> results;
    for (;;) {
        std::int32_t decodedCount = 0;
        const int status = readBlock(recording, buffers, decodedCount);
        results.push_back({status, status == 0 ? decodedCount : 0});
        if (status != 0) {
            return results;
        }
        const std::int32_t decoded =
            decompressBuffer(buffers.tmpData.get(), tmpDataCapacity(), buffers.flagArray.get(),
                             flagLen, buffers.payload.get(), payloadLengthOf(buffers));
        require(decoded == decodedCount, "a block that was read decodes as counted");
        unblockData(buffers.tmpData.get(), buffers.userData, decoded / headerNumChannels(),
                    headerNumChannels());
        checkEveryChannelAlone(buffers, decoded);
    }
}

// Every other payload is passed over, the rest read.
std::vector<BlockResult> readPassingOver(std::FILE* recording, BlockBuffers& buffers) {
    std::vector<BlockResult> results;
    for (bool skip = true;; skip = !skip) {
        std::int32_t decodedCount = 0;
        int status = readBlockHead(recording, buffers, decodedCount);
        if (status == 0) {
            status = skip ? skipPayload(recording, buffers) : readPayload(recording, buffers);
        }
        results.push_back({status, status == 0 ? decodedCount : 0});
        if (status != 0) {
            return results;
        }
    }
}

bool operator==(const BlockResult& a, const BlockResult& b) {
    return a.status == b.status && a.decodedCount == b.decodedCount;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir;
    const BlockInput input = splitBlockInput(data, size);
    std::vector<std::uint8_t> file = RecordingWriter(input.header).contents();
    file.insert(file.end(), input.blocks.begin(), input.blocks.end());
    dir.write("in.rec", file);

    UserSelections selections;
    selections.channel = 1;
    const RecordingFile recording =
        openRecording(dir.path("in.rec").c_str(), dir.path("out.txt").c_str(), selections);
    require(static_cast<bool>(recording), "the chosen header is accepted");
    BlockBuffers buffers;
    require(allocatemem(buffers) == 0, "the block buffers are allocated");
    const std::vector<BlockResult> whole = readWhole(recording.get(), buffers);
    require(std::fseek(recording.get(), kFirstBlockOffset, SEEK_SET) == 0, "the file rewinds");
    require(readPassingOver(recording.get(), buffers) == whole,
            "passing over payloads meets the same blocks as reading them");
    return 0;
}
