// The block reader and decoder on arbitrary bytes after a file header that
// the header phase accepts: every block is read, decoded and split into its
// channels as the passes do, until the reading stops.

#include <cstddef>
#include <cstdint>

#include "recording/block_reader.h"
#include "recording/decode.h"
#include "recording/header.h"
#include "support/block_input.h"
#include "support/quiet_console.h"
#include "support/require.h"
#include "support/scratch_dir.h"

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
    const FileHandle recording =
        openRecording(dir.path("in.rec").c_str(), dir.path("out.txt").c_str(), selections);
    require(recording != nullptr, "the chosen header is accepted");
    BlockBuffers buffers;
    require(allocatemem(buffers) == 0, "the block buffers are allocated");
    std::int32_t decodedCount = 0;
    while (readBlock(recording.get(), buffers, decodedCount) == 0) {
        const std::int32_t decoded =
            decompressBuffer(buffers.tmpData.get(), tmpDataCapacity(), buffers.flagArray.get(),
                             flagLen, buffers.payload.get(), payloadLengthOf(buffers));
        require(decoded == decodedCount, "a block that was read decodes as counted");
        unblockData(buffers.tmpData.get(), buffers.userData, decoded / headerNumChannels(),
                    headerNumChannels());
    }
    return 0;
}
