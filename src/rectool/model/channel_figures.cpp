/*
 * Takes the smallest and largest sample, the sum, the sum of squares and the full-scale count of
 * interleaved samples, channel by channel, and merges such figures into running totals. figuresOf
 * picks a routine by channel count and, for eight channels on x86-64, by decode path; the routines
 * are meant to agree to the last bit. Sums stay integers throughout, so the order in which blocks
 * are merged does not change them, and division waits until mean and rms are asked for.
 */
#include "rectool/model/channel_figures.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rec2txt/format.h"

namespace rectool {

// Gives 0.0 without samples, which a caller cannot tell from a true mean of 0; check samples first
// where that matters.
double ChannelFigures::mean() const {
    return samples == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(samples);
}

// The root of the mean square, with the mean not taken off: samples 3 and -4 give the root of 25 /
// 2, about 3.54.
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
    // These 32-bit sums are never emptied into wider ones here, so rows must stay within
    // kMaxSamplesPerChannel. At the assertion's limit, 65,535 rows of -32768 come to
    // -2,147,450,880, which still fits.
    std::array<std::int32_t, N> sum{};
    std::array<std::uint64_t, N> squares{};
    std::array<std::uint32_t, N> fullScale{};
    // Starting at the opposite ends of the range lets the first sample replace both.
    low.fill(INT16_MAX);
    high.fill(INT16_MIN);
    for (std::size_t r = 0; r < rows; ++r, at += N) {
        for (std::size_t c = 0; c < N; ++c) {
            const std::int16_t v = at[c];
            low[c] = std::min(low[c], v);
            high[c] = std::max(high[c], v);
            sum[c] += v;
            // The largest square, of -32768, is 1,073,741,824 and fits the signed product.
            squares[c] += static_cast<std::uint32_t>(std::int32_t{v} * v);
            fullScale[c] += static_cast<std::uint32_t>(v == INT16_MIN || v == INT16_MAX);
        }
    }
    std::array<ChannelFigures, 8> figures{};
    for (std::size_t c = 0; c < N; ++c) {
        // Filled by position, so this list must follow the order of the fields in ChannelFigures.
        // Channels count from 1.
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

#if defined(__x86_64__)
// Rows of 8 channels, one row to a vector: the extremes and sums in 16- and
// 32-bit lanes, the squares (each below 2^30) three rows at a time in 32
// bits, then in 64. Every kMaxSamplesPerChannel rows the narrow sums go
// into the wide ones, so that no lane overflows, whatever the rows.
struct EightLanes {
    std::array<std::int64_t, 8> sum{};
    std::array<std::uint64_t, 8> squares{};
    std::array<std::uint64_t, 8> fullScale{};
};

// Adds four signed 32-bit sums for channels 1-4 and four for 5-8. The lanes are widened one by one
// in the addition, so negative sums keep their sign.
void addLanes32(std::array<std::int64_t, 8>& to, __m128i low, __m128i high) {
    alignas(16) std::array<std::int32_t, 8> lanes;
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data() + 4), high);
    for (std::size_t c = 0; c < 8; ++c) {
        to[c] += lanes[c];
    }
}

// U is the width of a lane in the register and sets how many there are: two of 64 bits or eight of
// 16. from is the index of the first channel they belong to, so two lanes from 4 go to channels 5
// and 6.
template <typename T, typename U>
void addLanes(std::array<T, 8>& to, __m128i lanes, std::size_t from) {
    alignas(16) std::array<U, 16 / sizeof(U)> values;
    _mm_store_si128(reinterpret_cast<__m128i*>(values.data()), lanes);
    for (std::size_t k = 0; k < values.size(); ++k) {
        to[from + k] += static_cast<T>(values[k]);
    }
}

std::array<ChannelFigures, 8> figuresOfEight(const std::int16_t* at, std::size_t rows) {
    // The stretch also bounds the 16-bit full-scale counts: the assertion above keeps it at 65,535
    // rows or fewer, the most such a lane can count.
    constexpr auto kStretch = static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel);
    __m128i low = _mm_set1_epi16(INT16_MAX);
    __m128i high = _mm_set1_epi16(INT16_MIN);
    const __m128i lowest = _mm_set1_epi16(INT16_MIN);
    const __m128i zero = _mm_setzero_si128();
    EightLanes wide;
    for (std::size_t done = 0; done < rows;) {
        const std::size_t stretch = std::min(kStretch, rows - done);
        __m128i sumLow = zero;  // 32 bits, channels 1-4
        __m128i sumHigh = zero;
        __m128i squaresLow = zero;  // 64 bits, channels 1-2, 3-4, 5-6, 7-8
        __m128i squaresLow2 = zero;
        __m128i squaresHigh = zero;
        __m128i squaresHigh2 = zero;
        __m128i full = zero;  // 16 bits, counted down
        for (std::size_t r = 0; r < stretch;) {
            // Three squares of 2^30 make 3,221,225,472 and fit 32 unsigned bits; a fourth would
            // reach 2^32 and wrap to 0. The last group of a stretch may be shorter.
            __m128i threeLow = zero;  // squares of up to three rows, 32 bits
            __m128i threeHigh = zero;
            for (const std::size_t end = std::min(stretch, r + 3); r < end; ++r, at += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                low = _mm_min_epi16(low, v);
                high = _mm_max_epi16(high, v);
                // Pairing a sample with itself puts it in the upper half of a 32-bit lane, and the
                // arithmetic shift brings it down with its sign: -2 is 0xFFFE, then 0xFFFEFFFE,
                // then 0xFFFFFFFE.
                sumLow = _mm_add_epi32(sumLow, _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
                sumHigh = _mm_add_epi32(sumHigh, _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
                // The low and high halves of the products, interleaved, give whole 32-bit squares:
                // 300 squared is 90,000, from a low half of 0x5F90 and a high half of 1.
                const __m128i productLow = _mm_mullo_epi16(v, v);
                const __m128i productHigh = _mm_mulhi_epi16(v, v);
                threeLow = _mm_add_epi32(threeLow, _mm_unpacklo_epi16(productLow, productHigh));
                threeHigh = _mm_add_epi32(threeHigh, _mm_unpackhi_epi16(productLow, productHigh));
                const __m128i extreme = _mm_or_si128(_mm_cmpeq_epi16(v, lowest),
                                                     _mm_cmpeq_epi16(v, _mm_set1_epi16(INT16_MAX)));
                // A match sets all the bits of its lane, which is -1, so subtracting it counts one
                // up.
                full = _mm_sub_epi16(full, extreme);
            }
            // Pairing with zero widens without a sign, as it must: a sum of three squares can have
            // its top bit set.
            squaresLow = _mm_add_epi64(squaresLow, _mm_unpacklo_epi32(threeLow, zero));
            squaresLow2 = _mm_add_epi64(squaresLow2, _mm_unpackhi_epi32(threeLow, zero));
            squaresHigh = _mm_add_epi64(squaresHigh, _mm_unpacklo_epi32(threeHigh, zero));
            squaresHigh2 = _mm_add_epi64(squaresHigh2, _mm_unpackhi_epi32(threeHigh, zero));
        }
        // Empties the narrow sums into the wide ones; the next stretch starts them from zero. The
        // extremes need no such step and run on over all the rows.
        addLanes32(wide.sum, sumLow, sumHigh);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, squaresLow, 0);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, squaresLow2, 2);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, squaresHigh, 4);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, squaresHigh2, 6);
        addLanes<std::uint64_t, std::uint16_t>(wide.fullScale, full, 0);
        done += stretch;
    }
    alignas(16) std::array<std::int16_t, 8> lows;
    alignas(16) std::array<std::int16_t, 8> highs;
    _mm_store_si128(reinterpret_cast<__m128i*>(lows.data()), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs.data()), high);
    std::array<ChannelFigures, 8> figures{};
    for (std::size_t c = 0; c < 8; ++c) {
        figures[c] = {static_cast<std::int32_t>(c + 1),
                      rows,
                      lows[c],
                      highs[c],
                      wide.sum[c],
                      wide.squares[c],
                      wide.fullScale[c]};
    }
    return figures;
}

// Lets single functions use AVX2 while the rest of the file keeps the build's own target. They
// must run just where the processor has it, which figuresOf leaves to the decode path.
#define RECTOOL_AVX2 __attribute__((target("avx2")))

RECTOOL_AVX2 __m128i lowHalf(__m256i v) {
    return _mm256_castsi256_si128(v);
}

RECTOOL_AVX2 __m128i highHalf(__m256i v) {
    return _mm256_extracti128_si256(v, 1);
}

// The two halves hold the same two channels from different rows, so adding them gives the
// channels' sums.
RECTOOL_AVX2 __m128i sumOfHalves64(__m256i v) {
    return _mm_add_epi64(lowHalf(v), highHalf(v));
}

// Adds one row's samples to figures taken of the rows before it.
void addRow(std::array<ChannelFigures, 8>& figures, const std::int16_t* row) {
    // Also works on figures of no rows, provided their extremes still have the starting values
    // that any sample replaces.
    for (std::size_t c = 0; c < 8; ++c) {
        ChannelFigures& f = figures[c];
        const std::int16_t v = row[c];
        f.min = std::min(f.min, v);
        f.max = std::max(f.max, v);
        f.sum += v;
        f.sumOfSquares += static_cast<std::uint32_t>(std::int32_t{v} * v);
        f.fullScale += static_cast<std::uint64_t>(v == INT16_MIN || v == INT16_MAX);
        ++f.samples;
    }
}

// As figuresOfEight, two rows to a vector: a row in each half, whose sums
// are added together at the end of each stretch. A last odd row is added
// on its own.
RECTOOL_AVX2 std::array<ChannelFigures, 8> figuresOfEightAvx2(const std::int16_t* at,
                                                              std::size_t rows) {
    // Rounded down to an even count, because the loop below takes rows in pairs and would run past
    // an odd stretch.
    constexpr auto kStretch = static_cast<std::size_t>(rec2txt::kMaxSamplesPerChannel) & ~1U;
    // Of 7 rows, 6 go through the vectors and the last one through addRow.
    const std::size_t paired = rows & ~std::size_t{1};
    __m256i low = _mm256_set1_epi16(INT16_MAX);
    __m256i high = _mm256_set1_epi16(INT16_MIN);
    const __m256i lowest = _mm256_set1_epi16(INT16_MIN);
    const __m256i highest = _mm256_set1_epi16(INT16_MAX);
    const __m256i zero = _mm256_setzero_si256();
    EightLanes wide;
    for (std::size_t done = 0; done < paired;) {
        const std::size_t stretch = std::min(kStretch, paired - done);
        __m256i sumLow = zero;  // 32 bits, channels 1-4 of each row
        __m256i sumHigh = zero;
        __m256i squaresLow = zero;  // 64 bits, channels 1-2, 3-4, 5-6, 7-8
        __m256i squaresLow2 = zero;
        __m256i squaresHigh = zero;
        __m256i squaresHigh2 = zero;
        __m256i full = zero;  // 16 bits, counted down
        for (std::size_t r = 0; r < stretch;) {
            __m256i threeLow = zero;  // squares of up to three rows a half, 32 bits
            __m256i threeHigh = zero;
            // Six rows are three vectors, so each half adds three squares to a lane, the same
            // limit as in figuresOfEight.
            for (const std::size_t end = std::min(stretch, r + 6); r < end; r += 2, at += 16) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
                low = _mm256_min_epi16(low, v);
                high = _mm256_max_epi16(high, v);
                // The 256-bit unpacks work within each half, so channels 1-4 of both rows land
                // here and channels 5-8 in sumHigh, the two rows still apart.
                sumLow =
                    _mm256_add_epi32(sumLow, _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16));
                sumHigh =
                    _mm256_add_epi32(sumHigh, _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16));
                const __m256i productLow = _mm256_mullo_epi16(v, v);
                const __m256i productHigh = _mm256_mulhi_epi16(v, v);
                threeLow =
                    _mm256_add_epi32(threeLow, _mm256_unpacklo_epi16(productLow, productHigh));
                threeHigh =
                    _mm256_add_epi32(threeHigh, _mm256_unpackhi_epi16(productLow, productHigh));
                const __m256i extreme =
                    _mm256_or_si256(_mm256_cmpeq_epi16(v, lowest), _mm256_cmpeq_epi16(v, highest));
                full = _mm256_sub_epi16(full, extreme);
            }
            squaresLow = _mm256_add_epi64(squaresLow, _mm256_unpacklo_epi32(threeLow, zero));
            squaresLow2 = _mm256_add_epi64(squaresLow2, _mm256_unpackhi_epi32(threeLow, zero));
            squaresHigh = _mm256_add_epi64(squaresHigh, _mm256_unpacklo_epi32(threeHigh, zero));
            squaresHigh2 = _mm256_add_epi64(squaresHigh2, _mm256_unpackhi_epi32(threeHigh, zero));
        }
        // Joining the halves in 32 bits cannot overflow: together they cover one stretch, which
        // the assertion bounds.
        addLanes32(wide.sum, _mm_add_epi32(lowHalf(sumLow), highHalf(sumLow)),
                   _mm_add_epi32(lowHalf(sumHigh), highHalf(sumHigh)));
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, sumOfHalves64(squaresLow), 0);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, sumOfHalves64(squaresLow2), 2);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, sumOfHalves64(squaresHigh), 4);
        addLanes<std::uint64_t, std::uint64_t>(wide.squares, sumOfHalves64(squaresHigh2), 6);
        // Each half counts all eight channels, so both are added from index 0.
        addLanes<std::uint64_t, std::uint16_t>(wide.fullScale, lowHalf(full), 0);
        addLanes<std::uint64_t, std::uint16_t>(wide.fullScale, highHalf(full), 0);
        done += stretch;
    }
    alignas(16) std::array<std::int16_t, 8> lows;
    alignas(16) std::array<std::int16_t, 8> highs;
    // Each half has the extremes of every other row; this brings them down to one per channel.
    _mm_store_si128(reinterpret_cast<__m128i*>(lows.data()),
                    _mm_min_epi16(lowHalf(low), highHalf(low)));
    _mm_store_si128(reinterpret_cast<__m128i*>(highs.data()),
                    _mm_max_epi16(lowHalf(high), highHalf(high)));
    std::array<ChannelFigures, 8> figures{};
    for (std::size_t c = 0; c < 8; ++c) {
        figures[c] = {static_cast<std::int32_t>(c + 1),
                      paired,
                      lows[c],
                      highs[c],
                      wide.sum[c],
                      wide.squares[c],
                      wide.fullScale[c]};
    }
    // By now at has moved past the paired rows and points to the last one. With a single row the
    // loop never ran, and the starting extremes are what addRow meets.
    if (paired < rows) {
        addRow(figures, at);
    }
    return figures;
}
#endif

}  // namespace

// The figures of one block's samples, on whichever thread decoded it.
std::array<ChannelFigures, 8> figuresOf(std::span<const std::int16_t> samples, std::size_t channels,
                                        rec2txt::DecodePath path) {
    // Samples short of a full row are left out: 10 samples on 4 channels make 2 rows, and the last
    // 2 are not counted. Zero channels would otherwise divide by zero.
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
        // Takes 8 and anything above, yet the routines step 8 samples a row, so channels must not
        // exceed 8.
        default:
#if defined(__x86_64__)
            // Relies on the order of DecodePath: avx2 and whatever is listed after it must imply
            // that AVX2 can be used.
            return path >= rec2txt::DecodePath::avx2 ? figuresOfEightAvx2(at, rows)
                                                     : figuresOfEight(at, rows);
#else
            (void)path;
            return figuresOfRows<8>(at, rows);
#endif
    }
}

// Matches channels by position. The caller sizes total beforehand; entries without a counterpart
// in part stay as they are, and the channel numbers are not copied.
void mergeFigures(std::vector<ChannelFigures>& total, const std::array<ChannelFigures, 8>& part) {
    for (std::size_t c = 0; c < total.size() && c < part.size(); ++c) {
        ChannelFigures& t = total[c];
        const ChannelFigures& p = part[c];
        // Skipped because the extremes of an empty part are not samples and could displace real
        // ones.
        if (p.samples == 0) {
            continue;
        }
        // The first part with samples sets the extremes outright, so whatever min and max an empty
        // total holds cannot pass for a sample. This must come before samples is raised, or the
        // test would no longer see an empty total.
        t.min = t.samples == 0 ? p.min : std::min(t.min, p.min);
        t.max = t.samples == 0 ? p.max : std::max(t.max, p.max);
        t.samples += p.samples;
        t.sum += p.sum;
        t.sumOfSquares += p.sumOfSquares;
        t.fullScale += p.fullScale;
    }
}

}  // namespace rectool
