#pragma once

#include "rec2txt/export.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "rec2txt/result.h"

// Flag bit k (bit k % 8 of byte k / 8) tells whether stored sample k takes two
// bytes, a little-endian int16, or one, an int8 widened with its sign. Stored
// sample k belongs to channel k % numChannels + 1 and is its sample number
// k / numChannels. A last sample flagged two bytes wide with only one byte
// left takes that byte as its low byte and 0 as its high byte.

namespace rec2txt {

// How the decoders below do their work: the portable code, or one of the
// vector instruction sets of x86-64. Every path gives the same results for
// every input; each path needs what the one before it needs and more.
enum class DecodePath : std::uint8_t {
    scalar,  // any x86-64 processor
    ssse3,   // SSSE3 and POPCNT
    avx2,    // AVX2, with the system saving its registers
    avx512,  // AVX-512 F, BW, VBMI and VBMI2, and BMI2, with the system saving its registers
};

// The fastest path this processor and system can run, from CPUID and XGETBV.
[[nodiscard]] REC2TXT_EXPORT DecodePath cpuDecodePath();

// cpuDecodePath(), lowered to the path that the environment variable
// REC2TXT_DECODE names ("scalar", "ssse3", "avx2" or "avx512"), if it names
// one: it never picks a path the processor lacks. Any other value is
// ignored. A Recording calls it once, when it is opened.
[[nodiscard]] REC2TXT_EXPORT DecodePath bestDecodePath();

// "scalar", "ssse3", "avx2" or "avx512".
[[nodiscard]] REC2TXT_EXPORT std::string_view decodePathName(DecodePath path);

// How many samples the walk over the flags takes from payloadLength bytes.
// A result above flags.size() × 8 means the flags ran out before the payload.
[[nodiscard]] REC2TXT_EXPORT std::int32_t countSamples(std::span<const std::uint8_t> flags,
                                                       std::int32_t payloadLength);
// The same on the path given, which must be one the processor has (at most
// cpuDecodePath()).
[[nodiscard]] REC2TXT_EXPORT std::int32_t countSamples(std::span<const std::uint8_t> flags,
                                                       std::int32_t payloadLength, DecodePath path);

// The samples of one block: its flag array and payload, and how many samples
// the walk over them gives (countSamples) over how many channels, and the
// path the decoders take, which must be one the processor has (a
// Recording's decodePath(), as BlockReader::samples() gives it).
struct BlockSamples {
    std::span<const std::uint8_t> flags;
    std::span<const std::uint8_t> payload;
    std::int32_t sampleCount = 0;
    std::int32_t numChannels = 0;
    DecodePath path = DecodePath::scalar;

    [[nodiscard]] std::int32_t samplesPerChannel() const {
        return numChannels > 0 ? sampleCount / numChannels : 0;
    }
};

// Samples first to last of channel (counted from 1) into out[0] onward; last
// is cut to the block's last sample of the channel. Returns how many were
// written. Fails with noSuchChannel, or spanTooSmall when out cannot hold
// them (nothing is written then).
[[nodiscard]] REC2TXT_EXPORT Result<std::int32_t> decodeChannel(const BlockSamples& block,
                                                                std::int32_t channel,
                                                                std::int32_t first,
                                                                std::int32_t last,
                                                                std::span<std::int16_t> out);

// Every whole group of samples, in stored order: samplesPerChannel rows of
// numChannels samples. Samples of an incomplete last group are left out.
// Returns samplesPerChannel; fails with spanTooSmall.
[[nodiscard]] REC2TXT_EXPORT Result<std::int32_t> decodeInterleaved(const BlockSamples& block,
                                                                    std::span<std::int16_t> out);

// The same, for the channels listed (counted from 1, in the order given):
// samplesPerChannel rows of channels.size() samples. Fails with
// noSuchChannel or spanTooSmall.
[[nodiscard]] REC2TXT_EXPORT Result<std::int32_t> decodeChannels(
    const BlockSamples& block, std::span<const std::int32_t> channels, std::span<std::int16_t> out);

}  // namespace rec2txt
