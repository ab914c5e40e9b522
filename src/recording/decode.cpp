#include "rec2txt/decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bytes.h"
#include "decode_kernels.h"
#include "rec2txt/format.h"

namespace rec2txt {

namespace {

using detail::BlockBytes;
using detail::ChannelWalk;
using detail::readLe16;
using detail::StoredWalk;

// Bit counts without relying on a popcount instruction, which not every
// x86-64 processor has.
constexpr std::array<std::uint8_t, 256> kBitsInByte = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t b = 0; b < bits.size(); ++b) {
        bits[b] = static_cast<std::uint8_t>((b & 1) + bits[b / 2]);
    }
    return bits;
}();

// Where each of the eight samples of a flag byte starts in the payload,
// from the first: so that the eight loads do not wait on one another.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kOffsetsInByte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> offsets{};
    for (std::size_t b = 0; b < offsets.size(); ++b) {
        std::uint8_t at = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            offsets[b][bit] = at;
            at = static_cast<std::uint8_t>(at + 1 + ((b >> bit) & 1));
        }
    }
    return offsets;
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
std::int16_t* walkChecked(ChannelWalk& walk, const std::uint8_t* flags, std::int32_t flagLength,
                          const std::uint8_t* payload, std::int32_t payloadLength, std::int16_t* to,
                          std::int16_t* end) {
    for (; to < end && walk.offset < static_cast<std::size_t>(payloadLength); ++to) {
        const auto bit = static_cast<std::int32_t>(walk.bit);
        const std::uint32_t group = flagBitsFrom(flags, flagLength, bit) & walk.groupMask;
        *to = sampleAt(payload, payloadLength, static_cast<std::int32_t>(walk.offset), group & 1);
        walk.offset += walk.step + kBitsInByte[group];
        walk.bit += walk.step;
    }
    return to;
}

std::int32_t lengthOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
}

// The samples the walk can give: no more than the flags have bits for.
std::int32_t usableSamples(const BlockSamples& block) {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(block.sampleCount, std::int64_t{lengthOf(block.flags)} * 8));
}

bool channelsUsable(std::int32_t numChannels) {
    return numChannels >= 1 && numChannels <= kMaxChannels;
}

// Decodes the stored samples in order from where the walk stands (at a
// multiple of 8) up to count, each passed with its index to put.
template <typename Put>
void walkFrom(const BlockSamples& block, StoredWalk& walk, std::int32_t count, Put put) {
    const std::uint8_t* flags = block.flags.data();
    const std::uint8_t* payload = block.payload.data();
    const std::int32_t payloadLength = lengthOf(block.payload);
    std::int32_t position = walk.position;
    std::int32_t k = walk.sample;
    // Eight samples a flag byte while the longest they can take is there.
    for (; k + 8 <= count && position + 16 <= payloadLength; k += 8) {
        const std::uint32_t byte = flags[k >> 3];
        const std::uint8_t* at = payload + position;
        const std::array<std::uint8_t, 8>& offsets = kOffsetsInByte[byte];
        for (std::int32_t bit = 0; bit < 8; ++bit) {
            const std::uint8_t* sample = at + offsets[static_cast<std::size_t>(bit)];
            const auto two = static_cast<std::int16_t>(readLe16(sample));
            const auto one = static_cast<std::int16_t>(static_cast<std::int8_t>(*sample));
            put(k + bit, ((byte >> bit) & 1) != 0 ? two : one);
        }
        position += 8 + kBitsInByte[byte];
    }
    for (; k < count && position < payloadLength; ++k) {
        const std::uint32_t wide = (flags[k >> 3] >> (k & 7)) & 1;
        put(k, sampleAt(payload, payloadLength, position, wide));
        position += 1 + static_cast<std::int32_t>(wide);
    }
    walk = {k, position};
}

// Decodes the stored samples in order, each passed with its index to put.
template <typename Put>
void walkAll(const BlockSamples& block, std::int32_t count, Put put) {
    StoredWalk walk{0, 0};
    walkFrom(block, walk, count, put);
}

BlockBytes bytesOf(const BlockSamples& block) {
    return {block.flags.data(), lengthOf(block.flags), block.payload.data(),
            lengthOf(block.payload)};
}

// The stored samples from where the walk stands (at a multiple of 8) up to
// end into out[0] onward: the bulk on the block's vector path, the rest as
// the portable walk does it. Returns how many; fewer where the payload ends.
std::int32_t decodeStored(const BlockSamples& block, StoredWalk& walk, std::int32_t end,
                          std::int16_t* out) {
    const std::int32_t start = walk.sample;
    const BlockBytes bytes = bytesOf(block);
    switch (block.path) {
        case DecodePath::avx512:
            detail::decodeStoredAvx512(bytes, end, walk, out);
            break;
        case DecodePath::avx2:
            detail::decodeStoredAvx2(bytes, end, walk, out);
            break;
        case DecodePath::ssse3:
            detail::decodeStoredSsse3(bytes, end, walk, out);
            break;
        case DecodePath::scalar:
            break;
    }
    walkFrom(block, walk, end,
             [out, start](std::int32_t k, std::int16_t sample) { out[k - start] = sample; });
    return walk.sample - start;
}

// The bulk of one channel's walk on the block's vector path. The walk goes
// by value, so that the portable walk after it keeps its own in registers.
std::int16_t* walkChannelFast(const BlockSamples& block, ChannelWalk& walk, std::int16_t* to,
                              std::int16_t* end) {
    const BlockBytes bytes = bytesOf(block);
    ChannelWalk fast = walk;
    switch (block.path) {
        case DecodePath::avx512:
            to = detail::decodeChannelAvx512(bytes, fast, to, end);
            break;
        case DecodePath::avx2:
            to = detail::decodeChannelAvx2(bytes, fast, to, end);
            break;
        case DecodePath::ssse3:
            to = detail::decodeChannelSsse3(bytes, fast, to, end);
            break;
        case DecodePath::scalar:
            break;
    }
    walk = fast;
    return to;
}

// The channels listed as decodeChannels puts them, each channel slot's
// sample into the column that column gives (-1: none), on a vector path:
// whole rows decoded a run at a time into a buffer, then spread.
void putChannelsFast(const BlockSamples& block, std::int32_t rows,
                     const std::array<std::int32_t, kMaxChannels>& column, std::int32_t width,
                     std::int16_t* to) {
    struct Pick {
        std::int32_t slot;
        std::int32_t column;
    };
    const std::int32_t numChannels = block.numChannels;
    std::array<Pick, kMaxChannels> picks{};
    std::size_t pickCount = 0;
    for (std::int32_t slot = 0; slot < numChannels; ++slot) {
        if (column[static_cast<std::size_t>(slot)] >= 0) {
            picks[pickCount++] = {slot, column[static_cast<std::size_t>(slot)]};
        }
    }
    const std::span<const Pick> wanted(picks.data(), pickCount);
    constexpr std::int32_t kRunRows = 256;
    std::array<std::int16_t, static_cast<std::size_t>(kRunRows) * kMaxChannels> run;
    const std::int32_t count = rows * numChannels;
    StoredWalk walk{0, 0};
    std::int16_t* row = to;
    while (walk.sample < count) {
        const std::int32_t end = std::min(count, walk.sample + kRunRows * numChannels);
        const std::int32_t got = decodeStored(block, walk, end, run.data());
        // A row that the payload cuts short gives the samples it has.
        const std::int32_t runRows = (got + numChannels - 1) / numChannels;
        for (const Pick& pick : wanted) {
            const std::int32_t taken = (got - pick.slot + numChannels - 1) / numChannels;
            const std::int16_t* from = run.data() + pick.slot;
            std::int16_t* into = row + pick.column;
            for (std::int32_t r = 0; r < taken; ++r) {
                into[static_cast<std::ptrdiff_t>(r) * width] = from[r * numChannels];
            }
        }
        row += static_cast<std::ptrdiff_t>(runRows) * width;
        if (walk.sample < end) {
            break;
        }
    }
}

bool listsEveryChannelInOrder(std::span<const std::int32_t> channels, std::int32_t numChannels) {
    if (channels.size() != static_cast<std::size_t>(numChannels)) {
        return false;
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i] != static_cast<std::int32_t>(i) + 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::int32_t countSamples(std::span<const std::uint8_t> flags, std::int32_t payloadLength,
                          DecodePath path) {
    return path == DecodePath::scalar ? countSamples(flags, payloadLength)
                                      : detail::countSamplesPopcnt(flags, payloadLength);
}

std::int32_t countSamples(std::span<const std::uint8_t> flagSpan, std::int32_t payloadLength) {
    constexpr std::int32_t kChunk =
        64;  // flag bytes counted at once, which the compiler vectorises
    const std::uint8_t* flags = flagSpan.data();
    const std::int32_t flagLength = lengthOf(flagSpan);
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

Result<std::int32_t> decodeChannel(const BlockSamples& block, std::int32_t channel,
                                   std::int32_t first, std::int32_t last,
                                   std::span<std::int16_t> out) {
    if (!channelsUsable(block.numChannels) || channel < 1 || channel > block.numChannels) {
        return failed(Error::noSuchChannel);
    }
    const std::int32_t slot = channel - 1;
    const std::int32_t numChannels = block.numChannels;
    const std::int32_t samples = usableSamples(block);
    const std::int32_t payloadLength = lengthOf(block.payload);
    first = std::max(first, 0);
    last = std::min({last, samples > slot ? (samples - 1 - slot) / numChannels : -1,
                     kMaxSamplesPerChannel - 1});
    if (first > last || payloadLength <= 0) {
        return 0;
    }
    const std::int32_t wanted = last - first + 1;
    if (out.size() < static_cast<std::size_t>(wanted)) {
        return failed(Error::spanTooSmall);
    }
    const std::uint8_t* flags = block.flags.data();
    const std::int32_t flagLength = lengthOf(block.flags);
    const std::int32_t bit = first * numChannels + slot;
    const std::int32_t wideBefore = block.path == DecodePath::scalar
                                        ? wideSamplesBefore(flags, bit)
                                        : detail::wideSamplesBeforePopcnt(flags, bit);
    ChannelWalk walk{static_cast<std::size_t>(numChannels), (1U << numChannels) - 1,
                     static_cast<std::size_t>(bit), static_cast<std::size_t>(bit + wideBefore)};
    // While two flag bytes can be read at once, and two payload bytes
    // wherever a byte follows the sample, the walk needs no other test.
    const std::int32_t flagSafe = (flagLength - 1) * 8;
    const std::int32_t safeCount =
        bit < flagSafe ? std::min(wanted, (flagSafe - bit + numChannels - 1) / numChannels) : 0;
    std::int16_t* to = walkChannelFast(block, walk, out.data(), out.data() + safeCount);
    to = walkUnchecked(walk, flags, block.payload.data(), static_cast<std::size_t>(payloadLength),
                       to, out.data() + safeCount);
    to = walkChecked(walk, flags, flagLength, block.payload.data(), payloadLength, to,
                     out.data() + wanted);
    return static_cast<std::int32_t>(to - out.data());
}

Result<std::int32_t> decodeInterleaved(const BlockSamples& block, std::span<std::int16_t> out) {
    if (!channelsUsable(block.numChannels)) {
        return failed(Error::noSuchChannel);
    }
    const std::int32_t rows =
        std::min(usableSamples(block) / block.numChannels, kMaxSamplesPerChannel);
    const std::int32_t count = rows * block.numChannels;
    if (out.size() < static_cast<std::size_t>(count)) {
        return failed(Error::spanTooSmall);
    }
    std::int16_t* to = out.data();
    if (block.path == DecodePath::scalar) {
        walkAll(block, count, [to](std::int32_t k, std::int16_t sample) { to[k] = sample; });
    } else {
        StoredWalk walk{0, 0};
        decodeStored(block, walk, count, to);
    }
    return rows;
}

Result<std::int32_t> decodeChannels(const BlockSamples& block,
                                    std::span<const std::int32_t> channels,
                                    std::span<std::int16_t> out) {
    if (!channelsUsable(block.numChannels) || channels.empty()) {
        return failed(Error::noSuchChannel);
    }
    // The column of each channel slot in a row of out; -1: not wanted.
    std::array<std::int32_t, kMaxChannels> column{};
    column.fill(-1);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i] < 1 || channels[i] > block.numChannels) {
            return failed(Error::noSuchChannel);
        }
        column[static_cast<std::size_t>(channels[i] - 1)] = static_cast<std::int32_t>(i);
    }
    const std::int32_t rows =
        std::min(usableSamples(block) / block.numChannels, kMaxSamplesPerChannel);
    const auto width = static_cast<std::int32_t>(channels.size());
    if (out.size() < static_cast<std::size_t>(rows) * channels.size()) {
        return failed(Error::spanTooSmall);
    }
    std::int16_t* to = out.data();
    const std::int32_t numChannels = block.numChannels;
    if (block.path == DecodePath::scalar) {
        walkAll(block, rows * numChannels, [&](std::int32_t k, std::int16_t sample) {
            const std::int32_t at = column[static_cast<std::size_t>(k % numChannels)];
            if (at >= 0) {
                to[(k / numChannels) * width + at] = sample;
            }
        });
    } else if (listsEveryChannelInOrder(channels, numChannels)) {
        StoredWalk walk{0, 0};
        decodeStored(block, walk, rows * numChannels, to);
    } else {
        putChannelsFast(block, rows, column, width, to);
    }
    // A channel listed twice gets its samples in every column that lists it.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::int32_t at = column[static_cast<std::size_t>(channels[i] - 1)];
        if (at != static_cast<std::int32_t>(i)) {
            for (std::int32_t row = 0; row < rows; ++row) {
                to[row * width + static_cast<std::int32_t>(i)] = to[row * width + at];
            }
        }
    }
    return rows;
}

}  // namespace rec2txt
