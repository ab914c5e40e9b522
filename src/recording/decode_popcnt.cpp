// countSamples with the processor's popcount instruction: the same walk as
// the portable one in decode.cpp, which counts bits without it.

#include <algorithm>
#include <cstring>

#include "decode_kernels.h"

namespace rec2txt::detail {

namespace {

__attribute__((target("popcnt"))) std::int32_t bitsIn(std::uint64_t word) {
    return __builtin_popcountll(word);
}

}  // namespace

__attribute__((target("popcnt"))) std::int32_t countSamplesPopcnt(
    std::span<const std::uint8_t> flagSpan, std::int32_t payloadLength) {
    constexpr std::int32_t kChunk = 64;  // flag bytes counted at once
    const std::uint8_t* flags = flagSpan.data();
    const auto flagLength =
        static_cast<std::int32_t>(std::min<std::size_t>(flagSpan.size(), INT32_MAX));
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
            wide += bitsIn(bits);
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
        const std::int32_t span = 8 + bitsIn(flags[byte]);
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

__attribute__((target("popcnt"))) std::int32_t wideSamplesBeforePopcnt(const std::uint8_t* flags,
                                                                       std::int32_t index) {
    std::int32_t count = 0;
    std::int32_t byte = 0;
    for (; byte + 8 <= index >> 3; byte += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, flags + byte, sizeof word);
        count += bitsIn(word);
    }
    for (; byte < index >> 3; ++byte) {
        count += bitsIn(flags[byte]);
    }
    return count + bitsIn(flags[byte] & ((1U << (index & 7)) - 1));
}

}  // namespace rec2txt::detail
