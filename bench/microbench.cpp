// Speed of the per-sample loops: decoding a block payload on every decoding
// path this processor has, counting its samples, and turning samples into
// sample lines.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "extract/sample_text.h"
#include "rec2txt/decode.h"
#include "support/recording_writer.h"
#include "support/reference_decoder.h"
#ifdef REC2TXT_HAVE_MSEED
#include "rectool/export/mseed/mseed_records.h"
#endif

namespace {

using rec2txt::DecodePath;

// Blocks are encoded before the timed loops, so the decoding and counting figures leave encoding
// out. The decoder benchmarks are registered at run time by registerDecoders, since the choice of
// paths depends on the processor, while the others register themselves through the BENCHMARK macro
// before main starts. Within a loop, DoNotOptimize and ClobberMemory keep the compiler from
// dropping work whose result nobody reads. The item counts set after the loops turn the times into
// samples per second.
constexpr std::size_t kBlockSamples = 96000;  // one full minute of 8 channels at 200 per second
constexpr std::int32_t kPerChannel = rec2txt::kMaxSamplesPerChannel;

// Owns the two byte arrays of a block, so that one encoded block can be decoded again and again on
// different paths.
struct EncodedBlock {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;

    // The sample count and the eight channels are fixed here rather than taken from the arrays, so
    // the block must have been encoded from exactly kBlockSamples samples.
    rec2txt::BlockSamples samples(DecodePath path = DecodePath::scalar) const {
        return {flags, payload, static_cast<std::int32_t>(kBlockSamples), 8, path};
    }
};

// Mostly one-byte samples, with a tenth two bytes wide.
std::vector<std::int16_t> seismicSamples() {
    // A fixed seed gives the same samples on each run with the same standard library, so timings
    // of two runs can be compared.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> quiet(-40, 40);
    std::uniform_int_distribution<int> loud(-3000, 3000);
    std::vector<std::int16_t> samples(kBlockSamples);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // The loud places are k = 3, 13, 23, 33 and so on, whose remainders by 8 are 3, 5, 7, 1.
        // Interleaved over eight channels, they therefore fall on the odd channels, counted from
        // 0. About one loud draw in 23 (256 of 6001 values) still fits a signed byte.
        samples[k] = static_cast<std::int16_t>(k % 10 == 3 ? loud(random) : quiet(random));
    }
    return samples;
}

// Every sample two bytes wide.
std::vector<std::int16_t> loudSamples() {
    std::mt19937 random(7);
    // The range starts just above 127, the largest signed byte, and ends at 32767, so that a draw
    // can be negated and still fit 16 bits.
    std::uniform_int_distribution<int> loud(128, 32767);
    std::vector<std::int16_t> samples(kBlockSamples);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<std::int16_t>(k % 2 == 0 ? loud(random) : -loud(random));
    }
    return samples;
}

EncodedBlock encodedBlock(const std::vector<std::int16_t>& samples) {
    EncodedBlock block;
    encodeSamples(samples, block.flags, block.payload);
    return block;
}

void decodeBlockReference(benchmark::State& state) {
    const EncodedBlock block = encodedBlock(seismicSamples());
    std::vector<std::int16_t> out(kBlockSamples);
    for (auto _ : state) {
        // The reference decoder gives a baseline for the same seismic mix that the decoders under
        // test get as "tenth-wide".
        benchmark::DoNotOptimize(
            decompressBuffer(out.data(), static_cast<std::int32_t>(out.size()), block.flags.data(),
                             static_cast<std::int32_t>(block.flags.size()), block.payload.data(),
                             static_cast<std::int32_t>(block.payload.size())));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}
BENCHMARK(decodeBlockReference);

// The decoders on one path; items are the samples given back.
void decodeInterleaved(benchmark::State& state, const EncodedBlock& block, DecodePath path) {
    std::vector<std::int16_t> out(kBlockSamples);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rec2txt::decodeInterleaved(block.samples(path), out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}

void decodeChannels(benchmark::State& state, const EncodedBlock& block, DecodePath path,
                    std::vector<std::int32_t> channels) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(kPerChannel) * channels.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rec2txt::decodeChannels(block.samples(path), channels, out));
        benchmark::ClobberMemory();
    }
    // Counts the samples written, not those in the block: two channels make 2 * kPerChannel items,
    // although the decoder is given a block of 96000.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void decodeOneChannel(benchmark::State& state, const EncodedBlock& block, DecodePath path) {
    std::vector<std::int16_t> out(kPerChannel);
    for (auto _ : state) {
        // The range 0 to kPerChannel - 1 includes both ends and so fills out exactly.
        benchmark::DoNotOptimize(
            rec2txt::decodeChannel(block.samples(path), 3, 0, kPerChannel - 1, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPerChannel);
}

void countSamples(benchmark::State& state, const EncodedBlock& block, DecodePath path) {
    for (auto _ : state) {
        // Counting takes the flags and the payload's length, not its bytes. The loop writes no
        // buffer, so keeping the result alive is enough and ClobberMemory isn't needed.
        benchmark::DoNotOptimize(rec2txt::countSamples(
            block.flags, static_cast<std::int32_t>(block.payload.size()), path));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlockSamples));
}

// Each decoder on every path the processor has, on a block of each kind:
// NAME/PATH/DATA.
void registerDecoders() {
    // Static because the registered lambdas refer to these blocks and run from
    // RunSpecifiedBenchmarks, after this function has returned.
    static const EncodedBlock seismic = encodedBlock(seismicSamples());
    static const EncodedBlock loud = encodedBlock(loudSamples());
    const std::pair<const char*, const EncodedBlock*> kinds[] = {{"tenth-wide", &seismic},
                                                                 {"all-wide", &loud}};
    for (const DecodePath path :
         {DecodePath::scalar, DecodePath::ssse3, DecodePath::avx2, DecodePath::avx512}) {
        // Relies on DecodePath being ordered from the least to the most demanding path: if the
        // processor's path is avx2, then scalar, ssse3 and avx2 are registered and avx512 is
        // skipped.
        if (path > rec2txt::cpuDecodePath()) {
            continue;
        }
        for (const auto& [kind, block] : kinds) {
            std::string suffix("/");
            suffix.append(rec2txt::decodePathName(path)).append("/").append(kind);
            // Names the static block itself. Capturing the loop's pointer by reference would leave
            // the lambda with a dangling reference once the loop has moved on.
            const EncodedBlock& b = *block;
            benchmark::RegisterBenchmark(
                ("decodeChannel" + suffix).c_str(),
                [&b, path](benchmark::State& s) { decodeOneChannel(s, b, path); });
            benchmark::RegisterBenchmark(
                ("decodeInterleaved" + suffix).c_str(),
                [&b, path](benchmark::State& s) { decodeInterleaved(s, b, path); });
            benchmark::RegisterBenchmark(("decodeChannels-all" + suffix).c_str(),
                                         [&b, path](benchmark::State& s) {
                                             decodeChannels(s, b, path, {1, 2, 3, 4, 5, 6, 7, 8});
                                         });
            benchmark::RegisterBenchmark(("decodeChannels-2,5" + suffix).c_str(),
                                         [&b, path](benchmark::State& s) {
                                             decodeChannels(s, b, path, {2, 5});
                                         });
            benchmark::RegisterBenchmark(
                ("countSamples" + suffix).c_str(),
                [&b, path](benchmark::State& s) { countSamples(s, b, path); });
        }
    }
}

void formatSampleLines(benchmark::State& state) {
    const std::vector<std::int16_t> samples = seismicSamples();
    ChannelSlots slots;
    slots[0] = std::make_unique<std::int16_t[]>(kPerChannel);
    // The first kPerChannel values of the interleaved mix stand in for one channel, so the lines
    // hold both short and long numbers.
    std::copy(samples.begin(), samples.begin() + kPerChannel, slots[0].get());
    SampleText output;
    // Writing to /dev/null keeps the speed of a disk out of the figure. SkipWithError doesn't
    // leave the function, so the return is needed to keep the loop from using an output that
    // failed to open.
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

#ifdef REC2TXT_HAVE_MSEED
// Ten minutes of one channel at 200 per second, as the bench day has them:
// quiet noise of about ±20 counts, and an event of a few thousand counts
// that dies away over half a minute every five minutes.
std::vector<std::int16_t> tenMinutesOfOneChannel() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<std::int16_t> samples(10 * 60 * 200);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Seconds since the last event: the remainder starts again at k = 60000, so the 120000
        // samples hold two events. The peak of about 4000 plus 20 of noise is far inside 16 bits,
        // so no clamping is needed.
        const double sinceEvent = static_cast<double>(k % (5 * 60 * 200)) / 200.0;
        const double wave = 4000.0 * std::exp(-sinceEvent / 14.0) * std::sin(sinceEvent * 9.0);
        samples[k] = static_cast<std::int16_t>(std::lround(wave) + noise(random));
    }
    return samples;
}

// One block's samples of one channel a call, as the export's workers pack
// them; on several threads at once, each its own blocks.
void packMseed(benchmark::State& state, rectool::MseedEncoding encoding) {
    // The library calls this function once on each thread, so the samples, the output buffer and
    // the block number are local to a thread and need no lock.
    const std::vector<std::int16_t> samples = tenMinutesOfOneChannel();
    const rectool::MseedStream stream{"XX", "STA", "", "HH1", 200, 5, encoding, 4096};
    std::vector<std::uint8_t> out;
    // Room set aside before the loop, and kept by clear() below, spares the timed part from
    // growing the buffer again and again.
    out.reserve(1 << 20);
    std::size_t block = 0;
    for (auto _ : state) {
        // A view into samples, not a copy. Ten runs stay inside the 120000 samples as long as
        // kPerChannel is no more than 12000.
        const std::span<const std::int16_t> run(samples.data() + block * kPerChannel, kPerChannel);
        // The start time in milliseconds moves on a minute with each block: block 3 starts 180000
        // ms after block 0.
        const rectool::TimedSamples runs[] = {
            {1796083200000 + static_cast<std::int64_t>(block) * 60000, run}};
        out.clear();
        if (!rectool::packMseedRecords(stream, runs, out)) {
            state.SkipWithError("packMseedRecords failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        // Goes through blocks 0 to 9 and back to 0, so the figure averages the loud minutes after
        // an event and the quiet ones.
        block = (block + 1) % 10;
    }
    state.SetItemsProcessed(state.iterations() * kPerChannel);
}

void packSteim2(benchmark::State& state) {
    packMseed(state, rectool::MseedEncoding::steim2);
}
// Runs with 1, 2 and 4 threads. Real time makes the rate that of all threads together, which shows
// how well packing scales.
BENCHMARK(packSteim2)->ThreadRange(1, 4)->UseRealTime();

void packSteim1(benchmark::State& state) {
    packMseed(state, rectool::MseedEncoding::steim1);
}
BENCHMARK(packSteim1)->ThreadRange(1, 4)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
    // Must come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    registerDecoders();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
