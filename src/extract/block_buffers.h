#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rec2txt/block_reader.h"
#include "rec2txt/format.h"

// One sample array per channel; slot k holds channel k + 1.
using ChannelSlots = std::array<std::unique_ptr<std::int16_t[]>, rec2txt::kMaxChannels>;

// The buffers of one data block, allocated once for the run and reused by
// every block of both passes.
struct BlockBuffers {
    // kInfoBlockSize bytes. Blocks are read into the front of flagArray, so
    // that one read takes an info block and its flags; this one is still
    // allocated in its place, like tmpData below.
    std::unique_ptr<std::uint8_t[]> infoBlock;
    std::unique_ptr<std::uint8_t[]> flagArray;  // an info block, then flagLen bytes
    std::unique_ptr<std::uint8_t[]> payload;    // payloadCapacity bytes
    // samplesPerSecond × 120 bytes, though the passes decode only the chosen
    // channel, straight into its slot. It is still allocated, in its place
    // among the others, so that a header asking for more memory than the
    // machine gives is refused where, and with the message by which, it
    // always has been.
    std::unique_ptr<std::int16_t[]> tmpData;
    ChannelSlots userData;  // kMaxSamplesPerChannel each
};

// Allocates every buffer. Returns 0, or 1 after reporting the allocation that failed.
int allocatemem(BlockBuffers& buffers);

// Where the recording library's reader puts a block: these buffers.
[[nodiscard]] rec2txt::BlockStorage storageOf(BlockBuffers& buffers);
