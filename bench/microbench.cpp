// Speed of the two per-sample loops: decoding a block payload, and turning
// samples into sample lines.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "extract/sample_text.h"
#include "recording/decode.h"
#include "recording/header.h"
#include "support/recording_writer.h"

namespace {

constexpr std::size_t kBlockSamples = 96000;  // one full minute of 8 channels at 200 per second

// Mostly one-byte samples, with a tenth two bytes wide.
std::vector<std::int16_t> seismicSamples() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> quiet(-40, 40);
    std::uniform_int_distribution<int> loud(-3000, 3000);
    std::vector<std::int16_t> samples(kBlockSamples);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<std::int16_t>(k % 10 == 3 ? loud(random) : quiet(random));
    }
    return samples;
}

void decodeBlock(benchmark::State& state) {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;
    encodeSamples(seismicSamples(), flags, payload);
    std::vector<std::int16_t> out(kBlockSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            decompressBuffer(out.data(), static_cast<std::int32_t>(out.size()), flags.data(),
                             static_cast<std::int32_t>(flags.size()), payload.data(),
                             static_cast<std::int32_t>(payload.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(decodeBlock);

void decodeOneChannel(benchmark::State& state) {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;
    encodeSamples(seismicSamples(), flags, payload);
    std::vector<std::int16_t> out(kMaxSamplesPerChannel);
    for (auto _ : state) {
        decodeChannel(flags.data(), static_cast<std::int32_t>(flags.size()), payload.data(),
                      static_cast<std::int32_t>(payload.size()),
                      static_cast<std::int32_t>(kBlockSamples), 8, 2, 0, kMaxSamplesPerChannel - 1,
                      out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaxSamplesPerChannel);
}
BENCHMARK(decodeOneChannel);

void countBlock(benchmark::State& state) {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;
    encodeSamples(seismicSamples(), flags, payload);
    for (auto _ : state) {
        benchmark::DoNotOptimize(countSamples(flags.data(), static_cast<std::int32_t>(flags.size()),
                                              static_cast<std::int32_t>(payload.size())));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(countBlock);

void formatSampleLines(benchmark::State& state) {
    const std::vector<std::int16_t> samples = seismicSamples();
    ChannelSlots slots;
    slots[0] = std::make_unique<std::int16_t[]>(kMaxSamplesPerChannel);
    std::copy(samples.begin(), samples.begin() + kMaxSamplesPerChannel, slots[0].get());
    SampleText output;
    if (!openSampleText(output, "/dev/null", -1)) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(feedToOutput(output, slots, 0, kMaxSamplesPerChannel - 1, 1));
    }
    closeSampleText(output);
    state.SetItemsProcessed(state.iterations() * kMaxSamplesPerChannel);
}
BENCHMARK(formatSampleLines);

}  // namespace

BENCHMARK_MAIN();
