#include "recording/block_reader.h"

#include "recording/decode.h"
#include "recording/header.h"

namespace {

bool readExactly(std::FILE* input, std::uint8_t* into, std::int32_t length) {
    const auto size = static_cast<std::size_t>(length);
    return std::fread(into, 1, size, input) == size;
}

// Refuses a block that does not fit the buffers sized from the file header.
bool fitsBuffers(std::int32_t decodedCount) {
    if (decodedCount > tmpDataCapacity()) {
        std::printf("ERROR -- Block holds more than %d samples\n", tmpDataCapacity());
        return false;
    }
    if (decodedCount / headerNumChannels() > kMaxSamplesPerChannel) {
        std::printf("ERROR -- Block holds more than %d samples per channel\n",
                    kMaxSamplesPerChannel);
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t blockTickOf(const BlockBuffers& buffers) {
    return readLe32(buffers.infoBlock.get() + kBlockTickOffset);
}

std::int32_t payloadLengthOf(const BlockBuffers& buffers) {
    // Computed wide: a blockSize near the 32-bit limits must not overflow.
    const std::int64_t length =
        std::int64_t{readLeInt32(buffers.infoBlock.get() + kBlockSizeOffset)} - flagLen -
        static_cast<std::int64_t>(kInfoBlockSize);
    return length < 0 ? -1 : static_cast<std::int32_t>(length);
}

int readBlock(std::FILE* input, BlockBuffers& buffers, std::int32_t& decodedCount) {
    if (!readExactly(input, buffers.infoBlock.get(), static_cast<std::int32_t>(kInfoBlockSize))) {
        return -1;
    }
    if (readLe16(buffers.infoBlock.get() + kCheckIdOffset) != kCheckId) {
        std::puts("ERROR -- Bad Header Check ID");
        return 1;
    }
    if (!readExactly(input, buffers.flagArray.get(), flagLen)) {
        std::puts("ERROR -- End of file reading the flag array");
        return 1;
    }
    const std::int32_t payloadLength = payloadLengthOf(buffers);
    if (payloadLength < 0) {
        std::puts("Block Read Error");
        return 1;
    }
    if (payloadLength > payloadCapacity()) {
        std::printf("ERROR -- Block payload of %d bytes is larger than %d bytes\n", payloadLength,
                    payloadCapacity());
        return 1;
    }
    if (!readExactly(input, buffers.payload.get(), payloadLength)) {
        std::puts("Block Read Error");
        return 1;
    }
    decodedCount = countSamples(buffers.flagArray.get(), flagLen, payloadLength);
    return fitsBuffers(decodedCount) ? 0 : 1;
}
