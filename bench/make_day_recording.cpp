// Writes a realistic long recording for the benchmarks: 8 channels at 200
// samples per second in full one-minute blocks from 2026-12-01T00:00:00Z,
// seismic-like values (quiet noise that fits one byte, with decaying events
// that need two), and a few gaps. Block ticks wrap at midnight, as the
// recorder's do, and each block carries its calendar date. Next to the
// recording it writes RECORDING.index, one "tick offset" line per block.
// Given a DAY, the recording starts that many days after 2026-12-01, so
// that consecutive days make one timeline.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/recording_writer.h"

namespace {

constexpr std::int32_t kRate = 200;
constexpr std::int32_t kChannels = 8;
constexpr std::int32_t kPerBlock = kRate * 60;
constexpr std::uint32_t kDayMs = 86400000;
constexpr std::uint32_t kEventEveryMs = 5 * 60 * 1000;
constexpr std::uint32_t kFirstSecond = 1796083200U;  // 2026-12-01T00:00:00Z

struct Gap {
    std::int32_t afterBlock;
    std::uint32_t ms;
};
constexpr Gap kGaps[] = {{300, 5000}, {700, 120000}, {1100, 30000}, {2000, 10000}};

std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Quiet noise of about ±20 counts; every five minutes an event of a few
// thousand counts that dies away over half a minute.
std::int16_t sampleAt(std::uint64_t ms, std::int32_t channel, std::uint32_t& random) {
    const double noise = static_cast<double>(nextRandom(random) % 41) - 20.0;
    const double sinceEvent = static_cast<double>(ms % kEventEveryMs) / 1000.0;
    const double amplitude = 4000.0 * std::exp(-sinceEvent / 14.0) / (1.0 + channel * 0.3);
    const double wave = amplitude * std::sin(sinceEvent * 9.0 + channel);
    return static_cast<std::int16_t>(
        std::lround(std::fmax(-32768.0, std::fmin(32767.0, wave + noise))));
}

std::uint32_t gapAfter(std::int32_t block) {
    for (const Gap& gap : kGaps) {
        if (gap.afterBlock == block) {
            return gap.ms;
        }
    }
    return 0;
}

// The start of each block, in ms after the first, for a recording of endMs.
std::vector<std::uint64_t> blockStarts(std::uint64_t endMs) {
    std::vector<std::uint64_t> starts;
    for (std::uint64_t ms = 0; ms + 60000 <= endMs;) {
        starts.push_back(ms);
        ms += 60000 + gapAfter(static_cast<std::int32_t>(starts.size()) - 1);
    }
    return starts;
}

// Every block starts on a whole second: the gaps are whole seconds.
std::uint32_t dateOf(std::uint32_t firstSecond, std::uint64_t ms) {
    return firstSecond + static_cast<std::uint32_t>(ms / 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s RECORDING HOURS [DAY]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long hours = std::strtol(argv[2], nullptr, 10);
    const auto day =
        argc == 4 ? static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0U;
    const std::uint32_t firstSecond = kFirstSecond + day * 86400U;
    HeaderFields header;
    header.sampleRate = kRate;
    header.samplesPerSecond = kRate * kChannels;
    header.numChannels = kChannels;
    const std::vector<std::uint64_t> starts =
        blockStarts(static_cast<std::uint64_t>(hours) * 3600000U);
    header.firstBlockTime = firstSecond;
    header.lastBlockTime = starts.empty() ? 0 : dateOf(firstSecond, starts.back());
    RecordingWriter writer(header);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::FILE* index = std::fopen((path + ".index").c_str(), "w");
    if (out == nullptr || index == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> placeholder = writer.headerBytes();
    std::fwrite(placeholder.data(), 1, placeholder.size(), out);

    std::uint32_t random = 2463534242U;
    std::uint64_t wide = 0;
    std::uint64_t total = 0;
    std::vector<std::int16_t> samples(kPerBlock * kChannels);
    for (const std::uint64_t ms : starts) {
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::uint64_t at = ms + (k / kChannels) * (1000 / kRate);
            samples[k] = sampleAt(at, static_cast<std::int32_t>(k % kChannels), random);
            wide += (samples[k] < -128 || samples[k] > 127) ? 1U : 0U;
        }
        total += samples.size();
        BlockFields fields;
        fields.blockTick = static_cast<std::uint32_t>(ms % kDayMs);
        fields.blockDate = dateOf(firstSecond, ms);
        std::fprintf(index, "%u %ld\n", fields.blockTick, std::ftell(out));
        writer.block(fields, samples);
        writer.moveBlocksTo(out);
    }
    const long size = std::ftell(out);
    const std::vector<std::uint8_t> head = writer.headerBytes();
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(head.data(), 1, head.size(), out);
    std::fclose(index);
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("%s: %llu samples, %.1f%% two bytes wide, %ld bytes\n", path.c_str(),
                static_cast<unsigned long long>(total),
                100.0 * static_cast<double>(wide) / static_cast<double>(total), size);
    return 0;
}
