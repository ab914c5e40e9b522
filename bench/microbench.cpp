// Speed of the two per-sample loops: decoding a block payload, and turning
// samples into sample lines.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "extract/sample_text.h"
#include "rec2txt/decode.h"
#include "support/recording_writer.h"
#include "support/reference_decoder.h"

namespace {

constexpr std::size_t kBlockSamples = 96000;  // one full minute of 8 channels at 200 per second
constexpr std::int32_t kPerChannel = rec2txt::kMaxSamplesPerChannel;

struct EncodedBlock {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;

    rec2txt::BlockSamples samples() const {
        return {flags, payload, static_cast<std::int32_t>(kBlockSamples), 8};
    }
};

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

EncodedBlock encodedBlock() {
    EncodedBlock block;
    encodeSamples(seismicSamples(), block.flags, block.payload);
    return block;
}

void decodeBlockReference(benchmark::State& state) {
    const EncodedBlock block = encodedBlock();
    std::vector<std::int16_t> out(kBlockSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            decompressBuffer(out.data(), static_cast<std::int32_t>(out.size()), block.flags.data(),
                             static_cast<std::int32_t>(block.flags.size()), block.payload.data(),
                             static_cast<std::int32_t>(block.payload.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(decodeBlockReference);

void decodeBlockInterleaved(benchmark::State& state) {
    const EncodedBlock block = encodedBlock();
    std::vector<std::int16_t> out(kBlockSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rec2txt::decodeInterleaved(block.samples(), out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(decodeBlockInterleaved);

void decodeOneChannel(benchmark::State& state) {
    const EncodedBlock block = encodedBlock();
    std::vector<std::int16_t> out(kPerChannel);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rec2txt::decodeChannel(block.samples(), 3, 0, kPerChannel - 1, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPerChannel);
}
BENCHMARK(decodeOneChannel);

void countBlock(benchmark::State& state) {
    const EncodedBlock block = encodedBlock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rec2txt::countSamples(block.flags, static_cast<std::int32_t>(block.payload.size())));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(countBlock);

void formatSampleLines(benchmark::State& state) {
    const std::vector<std::int16_t> samples = seismicSamples();
    ChannelSlots slots;
    slots[0] = std::make_unique<std::int16_t[]>(kPerChannel);
    std::copy(samples.begin(), samples.begin() + kPerChannel, slots[0].get());
    SampleText output;
    if (!openSampleText(output, "/dev/null", -1).ok()) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(feedToOutput(output, slots, 0, kPerChannel - 1, 1));
    }
    [[maybe_unused]] const rec2txt::Status closed = closeSampleText(output);
    state.SetItemsProcessed(state.iterations() * kPerChannel);
}
BENCHMARK(formatSampleLines);

}  // namespace

BENCHMARK_MAIN();
