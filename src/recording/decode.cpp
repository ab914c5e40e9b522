#include "recording/decode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

std::int32_t flagBit(const std::uint8_t* flags, std::int32_t index) {
    return (flags[index >> 3] >> (index & 7)) & 1;
}

// Bit counts without relying on a popcount instruction, which not every
// x86-64 processor has.
constexpr std::array<std::uint8_t, 256> kBitsInByte = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t b = 0; b < bits.size(); ++b) {
        bits[b] = static_cast<std::uint8_t>((b & 1) + bits[b / 2]);
    }
    return bits;
}();

std::int32_t bitsInWord(std::uint64_t word) {
    word -= (word >> 1) & 0x5555555555555555ULL;
    word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::int32_t>((word * 0x0101010101010101ULL) >> 56);
}

// One sample from its payload offset: two bytes little-endian when wide,
// otherwise one byte widened with its sign. A missing second byte reads as 0.
std::int16_t sampleAt(const std::uint8_t* payload, std::int32_t payloadLength, std::int32_t offset,
                      std::uint32_t wide) {
    const std::uint8_t low = payload[offset];
    const std::int32_t next = offset + 1 < payloadLength ? offset + 1 : offset;
    const auto high = static_cast<std::uint8_t>(payload[next] & (next != offset ? 0xFF : 0));
    const auto two = static_cast<std::int16_t>(low | (high << 8));
    const auto one = static_cast<std::int16_t>(static_cast<std::int8_t>(low));
    return wide != 0 ? two : one;
}

// Flag bits index up to index + 8, as far as the flag array reaches.
std::uint32_t flagBitsFrom(const std::uint8_t* flags, std::int32_t flagLength, std::int32_t index) {
    const std::int32_t byte = index >> 3;
    const std::int32_t next = byte + 1 < flagLength ? byte + 1 : byte;
    const std::uint32_t pair = flags[byte] | (static_cast<std::uint32_t>(flags[next]) << 8);
    return pair >> (index & 7);
}

// Number of 1 bits below flag bit index.
std::int32_t wideSamplesBefore(const std::uint8_t* flags, std::int32_t index) {
    std::int32_t count = 0;
    std::int32_t byte = 0;
    for (; byte + 8 <= index >> 3; byte += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, flags + byte, sizeof word);
        count += bitsInWord(word);
    }
    for (; byte < index >> 3; ++byte) {
        count += kBitsInByte[flags[byte]];
    }
    return count + kBitsInByte[flags[byte] & ((1U << (index & 7)) - 1)];
}

// Where a walk over one channel's samples stands: stored sample bit, at
// payload offset offset.
struct ChannelWalk {
    std::size_t step;         // the number of channels
    std::uint32_t groupMask;  // the flag bits of one sample of every channel
    std::size_t bit;
    std::size_t offset;
};

// Decodes into to up to end while a second payload byte follows the sample.
// The caller ensures that two flag bytes can be read at every step.
std::int16_t* walkUnchecked(ChannelWalk& walk, const std::uint8_t* flags,
                            const std::uint8_t* payload, std::size_t payloadLength,
                            std::int16_t* to, std::int16_t* end) {
    // The flag bits from one of the channel's samples up to its next tell
    // how far apart the two lie in the payload.
    for (; to < end && walk.offset + 1 < payloadLength; ++to) {
        const std::uint32_t group =
            (std::uint32_t{readLe16(flags + (walk.bit >> 3))} >> (walk.bit & 7)) & walk.groupMask;
        const auto two = static_cast<std::int16_t>(readLe16(payload + walk.offset));
        const auto one = static_cast<std::int16_t>(static_cast<std::int8_t>(payload[walk.offset]));
        *to = (group & 1) != 0 ? two : one;
        walk.offset += walk.step + kBitsInByte[group];
        walk.bit += walk.step;
    }
    return to;
}

// The same with every read tested, for the last samples of a block.
void walkChecked(ChannelWalk& walk, const std::uint8_t* flags, std::int32_t flagLength,
                 const std::uint8_t* payload, std::int32_t payloadLength, std::int16_t* to,
                 std::int16_t* end) {
    for (; to < end && walk.offset < static_cast<std::size_t>(payloadLength); ++to) {
        const auto bit = static_cast<std::int32_t>(walk.bit);
        const std::uint32_t group = flagBitsFrom(flags, flagLength, bit) & walk.groupMask;
        *to = sampleAt(payload, payloadLength, static_cast<std::int32_t>(walk.offset), group & 1);
        walk.offset += walk.step + kBitsInByte[group];
        walk.bit += walk.step;
    }
}

}  // namespace

std::int32_t countSamples(const std::uint8_t* flags, std::int32_t flagLength,
                          std::int32_t payloadLength) {
    constexpr std::int32_t kChunk =
        64;  // flag bytes counted at once, which the compiler vectorises
    std::int32_t remaining = payloadLength;
    std::int32_t count = 0;
    std::int32_t byte = 0;
    // A run of flag bytes covers 8 samples a byte in 8 bytes plus one for
    // every two-byte sample.
    for (; byte + kChunk <= flagLength; byte += kChunk) {
        std::int32_t wide = 0;
        for (std::int32_t word = 0; word < kChunk; word += 8) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, flags + byte + word, sizeof bits);
            wide += bitsInWord(bits);
        }
        if (remaining <= kChunk * 8 + wide) {
            break;
        }
        remaining -= kChunk * 8 + wide;
        count += kChunk * 8;
    }
    for (; remaining > 0; ++byte) {
        if (byte == flagLength) {
            return count + 1;
        }
        const std::int32_t span = 8 + kBitsInByte[flags[byte]];
        if (remaining > span) {
            remaining -= span;
            count += 8;
            continue;
        }
        for (std::int32_t bit = 0; remaining > 0; ++bit) {
            remaining -= 1 + ((flags[byte] >> bit) & 1);
            ++count;
        }
    }
    return count;
}

void decodeChannel(const std::uint8_t* flags, std::int32_t flagLength, const std::uint8_t* payload,
                   std::int32_t payloadLength, std::int32_t decodedCount, std::int32_t numChannels,
                   std::int32_t slot, std::int32_t firstIndex, std::int32_t lastIndex,
                   std::int16_t* out) {
    const auto samples = static_cast<std::int32_t>(
        std::min<std::int64_t>(decodedCount, std::int64_t{flagLength} * 8));
    if (numChannels < 1 || numChannels > kMaxChannels || slot < 0 || slot >= numChannels ||
        firstIndex < 0 || payloadLength <= 0 || samples <= slot) {
        return;
    }
    const std::int32_t last =
        std::min({lastIndex, (samples - 1 - slot) / numChannels, kMaxSamplesPerChannel - 1});
    if (firstIndex > last) {
        return;
    }
    const std::int32_t bit = firstIndex * numChannels + slot;
    ChannelWalk walk{static_cast<std::size_t>(numChannels), (1U << numChannels) - 1,
                     static_cast<std::size_t>(bit),
                     static_cast<std::size_t>(bit + wideSamplesBefore(flags, bit))};
    // While two flag bytes can be read at once, and two payload bytes
    // wherever a byte follows the sample, the walk needs no other test.
    const std::int32_t flagSafe = (flagLength - 1) * 8;
    const std::int32_t safeEnd =
        bit < flagSafe
            ? std::min(last + 1, firstIndex + (flagSafe - bit + numChannels - 1) / numChannels)
            : firstIndex;
    std::int16_t* to = out + firstIndex;
    to = walkUnchecked(walk, flags, payload, static_cast<std::size_t>(payloadLength), to,
                       out + safeEnd);
    walkChecked(walk, flags, flagLength, payload, payloadLength, to, out + last + 1);
}

std::int32_t decompressBuffer(std::int16_t* tmpData, std::int32_t capacity,
                              const std::uint8_t* flags, std::int32_t flagLength,
                              const std::uint8_t* payload, std::int32_t payloadLength) {
    const auto flagBits = std::max<std::int64_t>(std::int64_t{flagLength} * 8, 0);
    const auto limit = static_cast<std::int32_t>(std::min<std::int64_t>(capacity, flagBits));
    std::int32_t count = 0;
    std::int32_t position = 0;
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
        tmpData[count] = flagBit(flags, count) != 0
                             ? static_cast<std::int16_t>(low)
                             : static_cast<std::int16_t>(static_cast<std::int8_t>(low));
        ++count;
    }
    return count;
}

void unblockData(const std::int16_t* tmpData, ChannelSlots& userData,
                 std::int32_t samplesPerChannel, std::int32_t numChannels) {
    const std::int32_t channels = std::min(numChannels, kMaxChannels);
    const std::int32_t perChannel = std::min(samplesPerChannel, kMaxSamplesPerChannel);
    for (std::int32_t i = 0; i < perChannel; ++i) {
        for (std::int32_t slot = 0; slot < channels; ++slot) {
            userData[static_cast<std::size_t>(slot)][static_cast<std::size_t>(i)] = *tmpData++;
        }
    }
}
