/*
 * Reduces interleaved 16-bit samples to minimum, maximum, sum, sum of squares and full-scale count
 * per channel. figuresOf picks a loop compiled for the channel count and summarises one block;
 * mergeFigures then folds that result into running totals. The mean and the root mean square are
 * divided out only when asked for, so merging adds plain integers.
 */
#include "rectool/channel_figures.h"

#include <algorithm>
#include <cmath>

#include "rec2txt/format.h"

namespace rectool {

double ChannelFigures::mean() const {
    // Without samples the division would be 0.0 / 0.0, a NaN, so an empty channel reads as 0.
    return samples == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(samples);
}

// The mean is not taken off first: samples 3 and 3 give sqrt(18 / 2) = 3, not 0.
double ChannelFigures::rms() const {
    return samples == 0
               ? 0.0
               : std::sqrt(static_cast<double>(sumOfSquares) / static_cast<double>(samples));
}

namespace {

// A block's sums fit 32 bits, so that the figures of its rows go several
// channels at once in vector registers.
static_assert(std::int64_t{rec2txt::kMaxSamplesPerChannel} * 32768 <= INT32_MAX);

// The figures of rows of N channels, interleaved.
template <std::size_t N>
std::array<ChannelFigures, 8> figuresOfRows(const std::int16_t* at, std::size_t rows) {
    std::array<std::int16_t, N> low;
    std::array<std::int16_t, N> high;
    std::array<std::int32_t, N> sum{};
    std::array<std::uint64_t, N> squares{};
    std::array<std::uint32_t, N> fullScale{};
    // Opposite extremes, so that the first row replaces both.
    low.fill(INT16_MAX);
    high.fill(INT16_MIN);
    for (std::size_t r = 0; r < rows; ++r, at += N) {
        for (std::size_t c = 0; c < N; ++c) {
            const std::int16_t v = at[c];
            low[c] = std::min(low[c], v);
            high[c] = std::max(high[c], v);
            sum[c] += v;
            // The largest square, of -32768, is 2^30 and fits int32; four of them reach 2^32,
            // hence the 64-bit totals.
            squares[c] += static_cast<std::uint32_t>(std::int32_t{v} * v);
            fullScale[c] += static_cast<std::uint32_t>(v == INT16_MIN || v == INT16_MAX);
        }
    }
    std::array<ChannelFigures, 8> figures{};
    for (std::size_t c = 0; c < N; ++c) {
        figures[c] = {static_cast<std::int32_t>(c + 1),
                      rows,
                      low[c],
                      high[c],
                      sum[c],
                      squares[c],
                      fullScale[c]};
    }
    return figures;
}

}  // namespace

// The figures of one block's samples, on whichever thread decoded it.
std::array<ChannelFigures, 8> figuresOf(std::span<const std::int16_t> samples,
                                        std::size_t channels) {
    // An incomplete last row is dropped: 10 samples of 4 channels give 2 rows.
    const std::size_t rows = channels == 0 ? 0 : samples.size() / channels;
    if (rows == 0) {
        return {};
    }
    const std::int16_t* at = samples.data();
    switch (channels) {
        case 1:
            return figuresOfRows<1>(at, rows);
        case 2:
            return figuresOfRows<2>(at, rows);
        case 3:
            return figuresOfRows<3>(at, rows);
        case 4:
            return figuresOfRows<4>(at, rows);
        case 5:
            return figuresOfRows<5>(at, rows);
        case 6:
            return figuresOfRows<6>(at, rows);
        case 7:
            return figuresOfRows<7>(at, rows);
        default:
            return figuresOfRows<8>(at, rows);
    }
}

void mergeFigures(std::vector<ChannelFigures>& total, const std::array<ChannelFigures, 8>& part) {
    for (std::size_t c = 0; c < total.size() && c < part.size(); ++c) {
        ChannelFigures& t = total[c];
        const ChannelFigures& p = part[c];
        // An empty part has no real minimum or maximum to offer.
        if (p.samples == 0) {
            continue;
        }
        t.min = t.samples == 0 ? p.min : std::min(t.min, p.min);
        t.max = t.samples == 0 ? p.max : std::max(t.max, p.max);
        // Raised only after min and max, which read it to recognise the first part.
        t.samples += p.samples;
        t.sum += p.sum;
        t.sumOfSquares += p.sumOfSquares;
        t.fullScale += p.fullScale;
    }
}

}  // namespace rectool
