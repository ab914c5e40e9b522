/*
 * Allocates the buffers that blocks are read into and lends them to the library as a BlockStorage.
 * The sizes come from headerFields and flagLen, which must be set before allocatemem runs;
 * storageOf uses the pointers unchecked, so it may follow only a successful allocatemem.
 */
#include "extract/block_buffers.h"

#include <cstdio>
#include <new>

#include "extract/header_phase.h"

namespace {

// Memory is not touched here: a large buffer costs only what a block fills.
template <typename T>
[[nodiscard]] bool allocate(std::unique_ptr<T[]>& place, std::int32_t bytes, const char* failure) {
    // The byte count becomes an element count, rounded down. With nothrow a failure gives null
    // instead of an exception, so the test below can report it.
    place.reset(new (std::nothrow) T[static_cast<std::size_t>(bytes) / sizeof(T)]);
    if (!place) {
        std::puts(failure);
        return false;
    }
    return true;
}

bool allocateBlockBuffers(BlockBuffers& buffers) {
    const std::int32_t payloadBytes = headerFields.payloadCapacity;
    // The chain stops at the first failure, so just one message appears; buffers already allocated
    // stay with their owners.
    return allocate(buffers.infoBlock, static_cast<std::int32_t>(rec2txt::kInfoBlockSize),
                    "Out of memory allocating for the info block buffer!") &&
           allocate(buffers.flagArray, static_cast<std::int32_t>(rec2txt::kInfoBlockSize) + flagLen,
                    "Out of Memory allocating for the flag array block!") &&
           allocate(buffers.payload, payloadBytes,
                    "Out of memory allocating for the data block!") &&
           allocate(buffers.tmpData, payloadBytes, "Out of memory allocating the tmpData array!");
}

}  // namespace

int allocatemem(BlockBuffers& buffers) {
    const bool allocated = allocateBlockBuffers(buffers);
    if (!allocated) {
        return 1;
    }
    // Only the slots of channels in the recording get a buffer.
    for (std::int32_t slot = 0; slot < headerFields.numChannels; ++slot) {
        const bool channelAllocated = allocate(
            buffers.userData[static_cast<std::size_t>(slot)],
            rec2txt::kMaxSamplesPerChannel * static_cast<std::int32_t>(sizeof(std::int16_t)),
            "Out of Memory allocating the userData array!");
        if (!channelAllocated) {
            return 1;
        }
    }
    return 0;
}

rec2txt::BlockStorage storageOf(BlockBuffers& buffers) {
    // The info block right before the flags, so that one read takes both.
    std::uint8_t* head = buffers.flagArray.get();
    // Both head spans lie in flagArray, allocated as kInfoBlockSize + flagLen bytes; infoBlock is
    // not used here. The spans own nothing and end with the buffers.
    return {{head, rec2txt::kInfoBlockSize},
            {head + rec2txt::kInfoBlockSize, static_cast<std::size_t>(flagLen)},
            {buffers.payload.get(), static_cast<std::size_t>(headerFields.payloadCapacity)}};
}
