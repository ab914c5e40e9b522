#pragma once

#include <cstdint>

#include "recording/block_buffers.h"

// Flag bit k (bit k % 8 of byte k / 8) tells whether stored sample k takes two
// bytes (a little-endian int16) or one (an int8 widened with its sign).

// How many samples the walk over the flags takes from payloadLength bytes. A
// result above flagLength × 8 means the flags ran out before the payload did.
std::int32_t countSamples(const std::uint8_t* flags, std::int32_t flagLength,
                          std::int32_t payloadLength);

// Decodes only samples firstIndex to lastIndex of the channel in slot slot,
// into the same indexes of out, a channel array of kMaxSamplesPerChannel
// samples; the other channels are passed over. Stored
// sample k sits at payload offset k plus the number of two-byte samples
// before it. Reads no flag byte past flagLength and no sample at or beyond
// decodedCount or the end of the payload.
void decodeChannel(const std::uint8_t* flags, std::int32_t flagLength, const std::uint8_t* payload,
                   std::int32_t payloadLength, std::int32_t decodedCount, std::int32_t numChannels,
                   std::int32_t slot, std::int32_t firstIndex, std::int32_t lastIndex,
                   std::int16_t* out);

// Decodes the payload into tmpData and returns the number of samples. Never
// writes more than capacity samples nor reads past flagLength flag bytes or
// payloadLength payload bytes. A last sample flagged two bytes wide with one
// byte left takes that byte as its low byte and 0 as its high byte.
std::int32_t decompressBuffer(std::int16_t* tmpData, std::int32_t capacity,
                              const std::uint8_t* flags, std::int32_t flagLength,
                              const std::uint8_t* payload, std::int32_t payloadLength);

// Splits interleaved samples into the first numChannels slots, samplesPerChannel
// each; samples of an incomplete last group are left out.
void unblockData(const std::int16_t* tmpData, ChannelSlots& userData,
                 std::int32_t samplesPerChannel, std::int32_t numChannels);
