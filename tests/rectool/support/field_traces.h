#pragma once

#include <cstdint>
#include <vector>

// What an export hands the writers of the field's formats: for each
// channel its samples block by block on the full times, and the
// continuous segments those make, split at each gap and overlap.

namespace field {

// One channel's samples of one block: sample i lies at startMs + i * msPerSample.
struct Block {
    std::int64_t startMs = 0;
    std::vector<std::int16_t> samples;
};

// Blocks that follow each other without a gap or an overlap, joined.
using Segment = Block;

struct Traces {
    std::int32_t sampleRate = 200;
    std::int32_t msPerSample = 5;
    std::vector<std::vector<Block>> channels;  // the blocks of each channel, in time order
};

// Two channels at 200 per second: a trace of three blocks from
// 2026-12-31T23:58:30Z across midnight and the new year, a gap of 3.25 s,
// a trace of two blocks, then an overlap of 2 s and one more block. The
// values run over the whole 16-bit range: -32768 and 32767, jumps from one
// to the other, flat stretches, quiet noise and waves.
[[nodiscard]] Traces acrossGapOverlapAndMidnight();

// One channel of one long flat block: Steim-2 packs such samples densest.
[[nodiscard]] Traces flat(std::int32_t samples);

// The continuous segments of one channel's blocks, at msPerSample.
[[nodiscard]] std::vector<Segment> segmentsOf(const std::vector<Block>& blocks,
                                              std::int32_t msPerSample);

// The instant of a UTC calendar time given as year and day of the year,
// in ms since 1970.
[[nodiscard]] std::int64_t instantOf(std::int64_t year, std::int64_t dayOfYear, std::int64_t hour,
                                     std::int64_t minute, std::int64_t second, std::int64_t ms);

}  // namespace field
