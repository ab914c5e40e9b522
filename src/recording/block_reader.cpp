#include "recording/block_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "recording/decode.h"
#include "recording/header.h"

void reportReadError(int error) {
    std::printf("Error reading input file: %s\n", std::strerror(error));
}

namespace {

enum class ReadOutcome { whole, cut, failed };

// A short read is the end of the file unless the stream says the read
// itself failed; then the failure is reported with the system's reason.
ReadOutcome readExactly(std::FILE* input, std::uint8_t* into, std::int32_t length) {
    const auto size = static_cast<std::size_t>(length);
    errno = 0;
    if (std::fread(into, 1, size, input) == size) {
        return ReadOutcome::whole;
    }
    if (std::ferror(input) == 0) {
        return ReadOutcome::cut;
    }
    reportReadError(errno != 0 ? errno : EIO);
    return ReadOutcome::failed;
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

// True when the input is a regular file that holds length more bytes from
// its current position, so that they can be passed over unread.
bool holdsAhead(std::FILE* input, std::int32_t length) {
    struct stat info {};
    if (fstat(fileno(input), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const long position = std::ftell(input);
    return position >= 0 && info.st_size - position >= length;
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

int readBlockHead(std::FILE* input, BlockBuffers& buffers, std::int32_t& decodedCount) {
    switch (
        readExactly(input, buffers.infoBlock.get(), static_cast<std::int32_t>(kInfoBlockSize))) {
        case ReadOutcome::whole:
            break;
        case ReadOutcome::cut:
            return -1;
        case ReadOutcome::failed:
            return 1;
    }
    if (readLe16(buffers.infoBlock.get() + kCheckIdOffset) != kCheckId) {
        std::puts("ERROR -- Bad Header Check ID");
        return 1;
    }
    switch (readExactly(input, buffers.flagArray.get(), flagLen)) {
        case ReadOutcome::whole:
            break;
        case ReadOutcome::cut:
            std::puts("ERROR -- End of file reading the flag array");
            return 1;
        case ReadOutcome::failed:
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
    decodedCount = countSamples(buffers.flagArray.get(), flagLen, payloadLength);
    return fitsBuffers(decodedCount) ? 0 : 1;
}

int readPayload(std::FILE* input, BlockBuffers& buffers) {
    switch (readExactly(input, buffers.payload.get(), payloadLengthOf(buffers))) {
        case ReadOutcome::whole:
            return 0;
        case ReadOutcome::cut:
            std::puts("Block Read Error");
            return 1;
        case ReadOutcome::failed:
            return 1;
    }
    return 1;
}

int skipPayload(std::FILE* input, BlockBuffers& buffers) {
    const std::int32_t length = payloadLengthOf(buffers);
    if (holdsAhead(input, length) && std::fseek(input, length, SEEK_CUR) == 0) {
        return 0;
    }
    return readPayload(input, buffers);
}

int readBlock(std::FILE* input, BlockBuffers& buffers, std::int32_t& decodedCount) {
    const int status = readBlockHead(input, buffers, decodedCount);
    return status != 0 ? status : readPayload(input, buffers);
}
