/*
 * Sizes the buffers of a data block from the file header and allocates them, so the header must
 * have been read before either is done. The first allocation that fails prints its message and
 * ends the work; what was allocated before it stays with the caller's BlockBuffers.
 */
#include "recording/block_buffers.h"

#include <cstdio>
#include <new>

#include "recording/header.h"

namespace {

// Memory is not touched here: a large buffer costs only what a block fills.
template <typename T>
bool allocate(std::unique_ptr<T[]>& place, std::int32_t bytes, const char* failure) {
    // The size comes in bytes and is divided back into elements, so 2000 bytes make 1000 16-bit
    // samples.
    place.reset(new (std::nothrow) T[static_cast<std::size_t>(bytes) / sizeof(T)]);
    if (!place) {
        std::puts(failure);
        return false;
    }
    return true;
}

}  // namespace

std::int32_t payloadCapacity() {
    return headerSamplesPerSecond() * kPayloadBytesPerSecond;
}

std::int32_t tmpDataCapacity() {
    return headerSamplesPerSecond() * kBlockSeconds;
}

int allocatemem(BlockBuffers& buffers) {
    if (!allocate(buffers.infoBlock, static_cast<std::int32_t>(kInfoBlockSize),
                  "Out of memory allocating for the info block buffer!") ||
        !allocate(buffers.flagArray, flagLen,
                  "Out of Memory allocating for the flag array block!") ||
        !allocate(buffers.payload, payloadCapacity(),
                  "Out of memory allocating for the data block!") ||
        !allocate(buffers.tmpData, payloadCapacity(),
                  "Out of memory allocating the tmpData array!")) {
        return 1;
    }
    // Slots past the header's channel count get no array here. The slot is not checked against
    // kMaxChannels.
    for (std::int32_t slot = 0; slot < headerNumChannels(); ++slot) {
        if (!allocate(buffers.userData[static_cast<std::size_t>(slot)],
                      kMaxSamplesPerChannel * static_cast<std::int32_t>(sizeof(std::int16_t)),
                      "Out of Memory allocating the userData array!")) {
            return 1;
        }
    }
    return 0;
}
