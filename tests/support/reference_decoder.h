#pragma once

#include <array>
#include <cstdint>
#include <memory>

// The plain decoder the tests hold the library's decoders to: one forward
// walk over flags and payload into interleaved samples, then a split into
// channels. Slow and simple on purpose.

inline constexpr std::int32_t kReferenceChannels = 8;
inline constexpr std::int32_t kReferencePerChannel = 12000;

// One sample array per channel; slot k holds channel k + 1.
using ReferenceSlots = std::array<std::unique_ptr<std::int16_t[]>, kReferenceChannels>;

// Decodes the payload into tmpData and returns the number of samples. Never
// writes more than capacity samples nor reads past flagLength flag bytes or
// payloadLength payload bytes. A last sample flagged two bytes wide with one
// byte left takes that byte as its low byte and 0 as its high byte.
std::int32_t decompressBuffer(std::int16_t* tmpData, std::int32_t capacity,
                              const std::uint8_t* flags, std::int32_t flagLength,
                              const std::uint8_t* payload, std::int32_t payloadLength);

// Splits interleaved samples into the first numChannels slots, samplesPerChannel
// each; samples of an incomplete last group are left out.
void unblockData(const std::int16_t* tmpData, ReferenceSlots& userData,
                 std::int32_t samplesPerChannel, std::int32_t numChannels);
