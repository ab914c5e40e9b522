// The spectrogram's numbers: its windows by the span, a sine's power in
// the row of its frequency at the density the page states, and no value
// where no window lies.

#include "rectool/model/spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using rectool::ChannelRows;
using rectool::SpectrogramShape;
using rectool::SpectrumCollector;

TEST(Spectrogram, WindowsSpanAboutTwoColumnsFrom64To4096Samples) {
    struct Case {
        std::int32_t msPerSample;
        std::int64_t spanMs;
        std::int32_t length;
    };
    const Case cases[] = {
        {10, 600000, 64},         // 10 minutes at 100 per second: columns of 60 samples
        {1, 600000, 1024},        // at 1000 per second: of 600
        {5, 86400000, 4096},      // a day at 200 per second, at most
        {100, 30000, 64},         // half a minute at 10 per second, at least
        {100, 6 * 3600000, 256},  // 6 hours at 10 per second: of 216
    };
    for (const Case& c : cases) {
        const SpectrogramShape shape = rectool::spectrogramShape(c.msPerSample, c.spanMs);
        EXPECT_EQ(shape.length, c.length) << c.msPerSample << " ms, " << c.spanMs << " ms";
        EXPECT_DOUBLE_EQ(shape.lowHz(), 1000.0 / c.msPerSample / c.length);
        EXPECT_DOUBLE_EQ(shape.highHz(), 500.0 / c.msPerSample);
    }
}

// A part of a sine at 12.5 Hz, amplitude 1000, at 100 per second.
std::vector<std::int16_t> sine(std::int64_t first, std::int32_t rows) {
    std::vector<std::int16_t> samples;
    for (std::int32_t i = 0; i < rows; ++i) {
        const double t = static_cast<double>(first + i) / 100.0;
        samples.push_back(static_cast<std::int16_t>(
            std::lround(1000 * std::sin(2 * std::numbers::pi * 12.5 * t))));
    }
    return samples;
}

TEST(Spectrogram, ASineLiesInTheRowOfItsFrequencyAtItsDensityAndGapsHaveNoValue) {
    if (!rectool::spectrogramsBuiltIn()) {
        GTEST_SKIP() << "rectool was built without kissfft (Debian package libkissfft-dev)";
    }
    // 10 minutes at 100 per second in parts of a minute, but for minutes
    // 4 to 6, missing.
    constexpr std::int64_t kStart = 1764583200000;
    const SpectrogramShape shape = rectool::spectrogramShape(10, 600000);
    ASSERT_EQ(shape.length, 64);
    SpectrumCollector collector({1}, 6000, shape);
    std::vector<char> made(collector.madeCapacity());
    for (std::int64_t minute = 0; minute < 10; ++minute) {
        if (minute >= 4 && minute < 6) {
            continue;
        }
        const std::vector<std::int16_t> samples = sine(minute * 6000, 6000);
        const ChannelRows rows{samples.data(), 1, 6000};
        const std::size_t bytes =
            collector.work({kStart + minute * 60000, 6000}, rows, std::span<char>(made));
        collector.add(std::span<const char>(made.data(), bytes));
    }
    const auto spectrograms = collector.spectrograms(kStart, kStart + 600000, 600);
    ASSERT_EQ(spectrograms.size(), 1U);
    const rectool::Spectrogram& s = spectrograms[0];
    ASSERT_EQ(s.columns, 600);
    // 12.5 Hz is bin 8 of a window of 64 at 100 per second, alone in its
    // row; a whole number of cycles in the window puts a Hann window's
    // density there at A² N / (3 fs): 1000² 64 / 300, 53.29 dB.
    const auto bins = rectool::rowBins(shape);
    std::size_t row = 0;
    while (row < bins.size() && !(bins[row].first == 8 && bins[row].second == 9)) {
        ++row;
    }
    ASSERT_LT(row, bins.size());
    const double expected = 10 * std::log10(1e6 * 64 / 300.0);
    std::size_t blank = 0;
    for (std::int32_t c = 0; c < s.columns; ++c) {
        const float* column = s.db.data() + static_cast<std::size_t>(c) * 64;
        if (std::isnan(column[0])) {
            ++blank;
            // No value only in the two minutes missing.
            EXPECT_GE(c, 240) << c;
            EXPECT_LT(c, 360) << c;
            continue;
        }
        std::size_t brightest = 0;
        for (std::size_t r = 1; r < 64; ++r) {
            brightest = column[r] > column[brightest] ? r : brightest;
        }
        EXPECT_EQ(brightest, row) << "column " << c;
        EXPECT_NEAR(column[row], expected, 0.05) << "column " << c;
    }
    EXPECT_GE(blank, 110U);
    // The colours span the values, their high end at the sine's.
    EXPECT_GE(s.high, expected);
    EXPECT_LT(s.low, s.high);
}

}  // namespace
