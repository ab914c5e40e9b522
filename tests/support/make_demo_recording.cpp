// Writes a small demo recording: 3 channels at 100 samples per second, eight
// one-minute blocks from 10:00:00, with a 5-second gap after the fourth.

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "support/recording_writer.h"

namespace {

constexpr std::int32_t kRate = 100;
constexpr std::int32_t kChannels = 3;
constexpr std::int32_t kBlocks = 8;
constexpr std::uint32_t kStartTick = 10U * 3600000U;
constexpr std::uint32_t kStartSeconds = 1796119200U;  // 2026-12-01 10:00:00 UTC

// The noise state advances on each call, also for channel 0, which does not use it. The values
// therefore depend on the order of calls, and the fixed seed in main gives the same samples on
// every run.
std::int16_t sampleOf(std::int32_t channel, double seconds, std::uint32_t& noise) {
    noise = noise * 1664525U + 1013904223U;
    // The top 8 bits, 0 to 255, become -8 to 7.9375, which still fits one byte after rounding.
    const double jitter = static_cast<double>(noise >> 24) / 16.0 - 8.0;
    switch (channel) {
        case 0:  // a 0.5 Hz wave, mostly two bytes wide
            return static_cast<std::int16_t>(
                std::lround(900.0 * std::sin(std::numbers::pi * seconds)));
        case 1:  // small noise, one byte each
            return static_cast<std::int16_t>(std::lround(jitter));
        // The drift passes 127 about half a minute in, so this channel goes from one-byte to
        // two-byte samples within the first block.
        default:  // a slow drift
            return static_cast<std::int16_t>(std::lround(seconds * 4.0 + jitter));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORDING\n", argv[0]);
        return 2;
    }
    HeaderFields header;
    header.sampleRate = kRate;
    header.samplesPerSecond = kRate * kChannels;
    header.numChannels = kChannels;
    header.firstBlockTime = kStartSeconds;
    // The last block starts seven minutes and the gap after the first: 7 * 60 + 5 = 425 seconds.
    header.lastBlockTime = kStartSeconds + (kBlocks - 1) * 60 + 5;
    RecordingWriter writer(header);
    std::uint32_t noise = 12345;
    std::uint32_t tick = kStartTick;
    for (std::int32_t block = 0; block < kBlocks; ++block) {
        if (block == 4) {
            tick += 5000;  // the gap
        }
        std::vector<std::int16_t> samples;
        for (std::int32_t i = 0; i < kRate * 60; ++i) {
            // Time is taken from the tick, so the signals run on through the gap: block 4 starts
            // at 245 seconds, not 240.
            const double seconds = (tick - kStartTick) / 1000.0 + i / static_cast<double>(kRate);
            for (std::int32_t channel = 0; channel < kChannels; ++channel) {
                samples.push_back(sampleOf(channel, seconds, noise));
            }
        }
        BlockFields fields;
        fields.blockTick = tick;
        fields.blockDate = kStartSeconds + (tick - kStartTick) / 1000;
        writer.block(fields, samples);
        tick += 60000;
    }
    writer.save(argv[1]);
    return 0;
}
