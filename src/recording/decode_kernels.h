#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The vector kernels of the decoders, one source file an instruction set,
// each function compiled for its own with a target attribute, so that the
// library still runs on any x86-64 processor. A kernel does the bulk of a
// walk while whole groups of samples, and the longest bytes they can take,
// lie within the flags and the payload; the portable code in decode.cpp
// goes on from where it stops and finishes every tail.

namespace rec2txt::detail {

// A walk over the stored samples in order: the next sample and the payload
// offset at which it starts. A kernel starts and stops only at a multiple
// of 8 samples, where a flag byte begins.
struct StoredWalk {
    std::int32_t sample;
    std::int32_t position;
};

// Where a walk over one channel's samples stands: stored sample bit, at
// payload offset offset.
struct ChannelWalk {
    std::size_t step;         // the number of channels
    std::uint32_t groupMask;  // the flag bits of one sample of every channel
    std::size_t bit;
    std::size_t offset;
};

// The bytes the decoders read, with their lengths as the walks count them.
struct BlockBytes {
    const std::uint8_t* flags;
    std::int32_t flagLength;
    const std::uint8_t* payload;
    std::int32_t payloadLength;
};

// Stored samples walk.sample onward into out[0] onward, up to sample end at
// most. Returns how many were decoded; walk then stands after them.
std::int32_t decodeStoredSsse3(const BlockBytes& bytes, std::int32_t end, StoredWalk& walk,
                               std::int16_t* out);
std::int32_t decodeStoredAvx2(const BlockBytes& bytes, std::int32_t end, StoredWalk& walk,
                              std::int16_t* out);
std::int32_t decodeStoredAvx512(const BlockBytes& bytes, std::int32_t end, StoredWalk& walk,
                                std::int16_t* out);

// One channel's samples into to, up to end at most. Returns where it
// stopped; walk then stands at the next sample.
std::int16_t* decodeChannelSsse3(const BlockBytes& bytes, ChannelWalk& walk, std::int16_t* to,
                                 std::int16_t* end);
std::int16_t* decodeChannelAvx2(const BlockBytes& bytes, ChannelWalk& walk, std::int16_t* to,
                                std::int16_t* end);
std::int16_t* decodeChannelAvx512(const BlockBytes& bytes, ChannelWalk& walk, std::int16_t* to,
                                  std::int16_t* end);

// countSamples and the number of 1 bits below flag bit index, with the
// processor's popcount instruction.
std::int32_t countSamplesPopcnt(std::span<const std::uint8_t> flags, std::int32_t payloadLength);
std::int32_t wideSamplesBeforePopcnt(const std::uint8_t* flags, std::int32_t index);

}  // namespace rec2txt::detail
