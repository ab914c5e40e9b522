/*
 * Turns a block's flag array and payload back into samples. decompressBuffer widens them into one
 * interleaved run, which unblockData then deals out to one slot per channel.
 */
#include "support/reference_decoder.h"

#include <algorithm>

namespace {

std::int32_t flagBit(const std::uint8_t* flags, std::int32_t index) {
    return (flags[index >> 3] >> (index & 7)) & 1;
}

}  // namespace

std::int32_t decompressBuffer(std::int16_t* tmpData, std::int32_t capacity,
                              const std::uint8_t* flags, std::int32_t flagLength,
                              const std::uint8_t* payload, std::int32_t payloadLength) {
    // Computed in 64 bits because flagLength * 8 can exceed 32; a negative length counts as no
    // flags.
    const auto flagBits = std::max<std::int64_t>(std::int64_t{flagLength} * 8, 0);
    const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(capacity, flagBits));
    std::int32_t count = 0;
    std::int32_t position = 0;
    // Both bytes are read before the flag decides, so the loop needs two left; a single last byte
    // is handled below.
    while (payloadLength - position >= 2 && count < limit) {
        const std::int32_t wide = flagBit(flags, count);
        const std::uint8_t low = payload[position];
        const std::uint8_t high = payload[position + 1];
        const auto two = static_cast<std::int16_t>(low | (high << 8));
        const auto one = static_cast<std::int16_t>(static_cast<std::int8_t>(low));
        tmpData[count] = wide != 0 ? two : one;
        position += 1 + wide;
        ++count;
    }
    if (payloadLength - position == 1 && count < limit) {
        const std::uint8_t low = payload[position];
        // A wide sample cut after its low byte gets a high byte of zero: 0xC8 gives 200 here, but
        // -56 when its flag is clear.
        tmpData[count] = flagBit(flags, count) != 0
                             ? static_cast<std::int16_t>(low)
                             : static_cast<std::int16_t>(static_cast<std::int8_t>(low));
        ++count;
    }
    return count;
}

void unblockData(const std::int16_t* tmpData, ReferenceSlots& userData,
                 std::int32_t samplesPerChannel, std::int32_t numChannels) {
    // Both counts are capped at the dimensions of userData, so larger arguments do not write past
    // it.
    const std::int32_t channels = std::min(numChannels, kReferenceChannels);
    const std::int32_t perChannel = std::min(samplesPerChannel, kReferencePerChannel);
    for (std::int32_t i = 0; i < perChannel; ++i) {
        for (std::int32_t slot = 0; slot < channels; ++slot) {
            userData[static_cast<std::size_t>(slot)][static_cast<std::size_t>(i)] = *tmpData++;
        }
    }
}
