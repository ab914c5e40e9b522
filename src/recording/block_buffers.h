#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "recording/format.h"

// One sample array per channel; slot k holds channel k + 1.
using ChannelSlots = std::array<std::unique_ptr<std::int16_t[]>, kMaxChannels>;

// The buffers of one data block, allocated once for the run and reused by
// every block of both passes.
struct BlockBuffers {
    std::unique_ptr<std::uint8_t[]> infoBlock;  // kInfoBlockSize bytes
    std::unique_ptr<std::uint8_t[]> flagArray;  // flagLen bytes
    std::unique_ptr<std::uint8_t[]> payload;    // payloadCapacity() bytes
    std::unique_ptr<std::int16_t[]> tmpData;    // tmpDataCapacity() samples
    ChannelSlots userData;                      // kMaxSamplesPerChannel each
};

// Capacities that follow from the file header.
std::int32_t payloadCapacity();
std::int32_t tmpDataCapacity();

// Allocates every buffer. Returns 0, or 1 after reporting the allocation that failed.
int allocatemem(BlockBuffers& buffers);
