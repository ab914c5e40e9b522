#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rec2txt/decode.h"

// The figures of each channel's samples: count, extremes, sums for the
// mean and root mean square, and samples at full scale (-32768 or 32767).

namespace rectool {

struct ChannelFigures {
    std::int32_t channel = 0;
    std::uint64_t samples = 0;
    std::int16_t min = 0;
    std::int16_t max = 0;
    std::int64_t sum = 0;
    std::uint64_t sumOfSquares = 0;
    std::uint64_t fullScale = 0;

    [[nodiscard]] double mean() const;
    [[nodiscard]] double rms() const;
};

// The figures of one block's samples (rows of `channels`, interleaved), on
// whichever thread decoded it, with the vector instructions that path may
// use (AVX2 from the avx2 path on); the same figures on every path.
[[nodiscard]] std::array<ChannelFigures, 8> figuresOf(std::span<const std::int16_t> samples,
                                                      std::size_t channels,
                                                      rec2txt::DecodePath path);

// Adds a block's figures to the totals, channel by channel.
void mergeFigures(std::vector<ChannelFigures>& total, const std::array<ChannelFigures, 8>& part);

}  // namespace rectool
