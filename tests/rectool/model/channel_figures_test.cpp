// The figures of a block's channels are exact whatever the samples: against
// sums taken one sample at a time, for 1 to 8 channels, for row counts
// around the lengths the sums are taken in, and for samples at full scale,
// whose squares come nearest to overflowing the narrow sums; on the
// portable path and with AVX2.

#include "rectool/model/channel_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Takes the reference figures one sample at a time: channel c of interleaved rows lies at c, c +
// channels, c + 2 * channels and so on. c counts from 0, the channel number in the result from 1.
rectool::ChannelFigures expectedOf(const std::vector<std::int16_t>& samples, std::size_t channels,
                                   std::size_t c) {
    rectool::ChannelFigures f;
    f.channel = static_cast<std::int32_t>(c + 1);
    // The extremes start crossed, so the first sample replaces both, even one at an end of the
    // range.
    f.min = INT16_MAX;
    f.max = INT16_MIN;
    for (std::size_t k = c; k < samples.size(); k += channels) {
        const std::int16_t v = samples[k];
        ++f.samples;
        f.min = std::min(f.min, v);
        f.max = std::max(f.max, v);
        f.sum += v;
        f.sumOfSquares += static_cast<std::uint64_t>(std::int64_t{v} * v);
        // Both ends of the 16-bit range count as full scale: -32768 and 32767 do, -32767 does not.
        f.fullScale += v == INT16_MIN || v == INT16_MAX ? 1U : 0U;
    }
    return f;
}

// A kind of signal. at gives the sample at index k and may advance the random state it is handed;
// being a plain function pointer, it takes only lambdas without captures.
struct Samples {
    std::string name;
    std::int16_t (*at)(std::size_t k, std::uint32_t& random);
};

// A xorshift step: it advances the caller's state and returns it. The state must not be 0, which
// every step would leave at 0.
std::uint32_t next(std::uint32_t& random) {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
}

const Samples kSamples[] = {
    {"random", [](std::size_t, std::uint32_t& r) { return static_cast<std::int16_t>(next(r)); }},
    {"all -32768", [](std::size_t, std::uint32_t&) { return std::int16_t{INT16_MIN}; }},
    {"all 32767", [](std::size_t, std::uint32_t&) { return std::int16_t{INT16_MAX}; }},
    {"full scale and small",
     [](std::size_t k, std::uint32_t& r) {
         // One sample in four, on average, is -32768 and one is 32767; the others run from -3 to 3
         // by k % 7, so large and tiny squares meet in one sum.
         const std::uint32_t pick = next(r) % 4;
         return pick == 0   ? std::int16_t{INT16_MIN}
                : pick == 1 ? std::int16_t{INT16_MAX}
                            : static_cast<std::int16_t>(static_cast<int>(k % 7) - 3);
     }},
};

class ChannelFiguresOnAPath : public testing::TestWithParam<rec2txt::DecodePath> {};

TEST_P(ChannelFiguresOnAPath, AreTheSumsOfEverySample) {
    const rec2txt::DecodePath path = GetParam();
    // Relies on the order of the paths in their enum: one above what the processor offers is
    // skipped, not failed.
    if (path > rec2txt::cpuDecodePath()) {
        GTEST_SKIP() << "this processor lacks the " << rec2txt::decodePathName(path) << " path";
    }
    for (const Samples& kind : kSamples) {
        for (std::size_t channels = 1; channels <= 8; ++channels) {
            for (const std::size_t rows :
                 {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{7},
                  std::size_t{11999}, std::size_t{12000}, std::size_t{12001}, std::size_t{30001}}) {
                // Each size has its own seed, so a failure repeats exactly. The largest product,
                // 30001 * 8 = 240008, keeps the seed below 2^32, so it cannot wrap round to 0.
                std::uint32_t random = 2463534242U + static_cast<std::uint32_t>(rows * channels);
                std::vector<std::int16_t> samples(rows * channels);
                for (std::size_t k = 0; k < samples.size(); ++k) {
                    samples[k] = kind.at(k, random);
                }
                const auto figures = rectool::figuresOf(samples, channels, path);
                for (std::size_t c = 0; c < channels; ++c) {
                    const rectool::ChannelFigures want = expectedOf(samples, channels, c);
                    const rectool::ChannelFigures& got = figures[c];
                    // Names the combination, since one test body runs through them all and stops
                    // at the first mismatch.
                    const std::string where = kind.name + ", " + std::to_string(channels) +
                                              " channels, " + std::to_string(rows) +
                                              " rows, channel " + std::to_string(c + 1);
                    ASSERT_EQ(got.channel, want.channel) << where;
                    ASSERT_EQ(got.samples, want.samples) << where;
                    ASSERT_EQ(got.min, want.min) << where;
                    ASSERT_EQ(got.max, want.max) << where;
                    ASSERT_EQ(got.sum, want.sum) << where;
                    ASSERT_EQ(got.sumOfSquares, want.sumOfSquares) << where;
                    ASSERT_EQ(got.fullScale, want.fullScale) << where;
                }
            }
        }
    }
}

// Seven samples of 8 channels make no whole row, so even channel 1, which has a sample there, must
// count none.
TEST_P(ChannelFiguresOnAPath, OfNoRowsAreNone) {
    EXPECT_EQ(rectool::figuresOf({}, 8, GetParam())[0].samples, 0U);
    EXPECT_EQ(rectool::figuresOf(std::vector<std::int16_t>(7, 1), 8, GetParam())[0].samples, 0U);
}

INSTANTIATE_TEST_SUITE_P(Paths, ChannelFiguresOnAPath,
                         testing::Values(rec2txt::DecodePath::scalar, rec2txt::DecodePath::avx2),
                         [](const testing::TestParamInfo<rec2txt::DecodePath>& param) {
                             return std::string(rec2txt::decodePathName(param.param));
                         });

}  // namespace
