#pragma once

#include <array>
#include <cstdint>

// Constant tables of the vector kernels, computed at compile time.

namespace rec2txt::detail {

// For a flag byte, the byte shuffles that take its eight samples out of the
// 16 payload bytes from the first one, one 16-bit lane each: `low` takes a
// sample's first byte and, when it is two bytes wide, its second; `sign`
// fills the high byte of a one-byte sample from the sign of its byte.
// 0x80 gives a zero byte.
struct alignas(16) SampleShuffle {
    std::array<std::uint8_t, 16> low;
    std::array<std::uint8_t, 16> sign;
};

inline constexpr std::uint8_t kZeroByte = 0x80;

inline constexpr std::array<SampleShuffle, 256> kSampleShuffles = [] {
    std::array<SampleShuffle, 256> shuffles{};
    for (std::size_t byte = 0; byte < shuffles.size(); ++byte) {
        std::uint8_t at = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const bool wide = ((byte >> bit) & 1) != 0;
            shuffles[byte].low[2 * bit] = at;
            shuffles[byte].low[2 * bit + 1] = wide ? static_cast<std::uint8_t>(at + 1) : kZeroByte;
            shuffles[byte].sign[2 * bit] = kZeroByte;
            shuffles[byte].sign[2 * bit + 1] = wide ? kZeroByte : at;
            at = static_cast<std::uint8_t>(at + (wide ? 2 : 1));
        }
    }
    return shuffles;
}();

}  // namespace rec2txt::detail
