/*
 * Makes repeatable sample traces for the writers' tests and derives the continuous segments the
 * output is compared with. The values come from a generator with a fixed seed per channel, so each
 * run sees the same data. Blocks are placed relative to the end of the one before, and segmentsOf
 * later finds the gaps and overlaps again from start times and sample counts alone.
 */
#include "rectool/support/field_traces.h"

#include <cmath>

namespace field {

namespace {

constexpr std::int64_t kNewYearsEve = 1798675200000;  // 2026-12-31T00:00:00Z in ms

// A xorshift generator: the state must not be 0, since shifts and XORs would keep it at 0 for
// good.
std::uint32_t nextRandom(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Stretches of 1000 samples of each kind, shifted per channel.
std::int16_t valueAt(std::int64_t i, std::int32_t channel, std::uint32_t& random) {
    // The shift puts the channels in different stretches at the same index: at i = 0 channel 1 has
    // phase 370 and channel 2 has phase 740.
    const std::int64_t phase = (i + channel * 370) % 1000;
    // Drawn even for stretches that do not use it, so the state depends just on how many samples
    // came before.
    const std::uint32_t draw = nextRandom(random);
    if (phase < 300) {
        // The remainder 0 to 40 becomes -20 to 20.
        return static_cast<std::int16_t>(static_cast<std::int32_t>(draw % 41) - 20);
    }
    if (phase < 450) {
        return static_cast<std::int16_t>(static_cast<std::int32_t>(draw % 65536) - 32768);
    }
    if (phase < 550) {
        // Neighbouring samples differ by 65535 here, more than a 16-bit difference can hold.
        return phase % 2 == 0 ? std::int16_t{-32768} : std::int16_t{32767};
    }
    if (phase < 700) {
        return static_cast<std::int16_t>(1234 - 2000 * channel);
    }
    return static_cast<std::int16_t>(
        std::lround(3000.0 * std::sin(static_cast<double>(phase) * 0.05)));
}

struct Placement {
    std::int64_t shiftMs;  // from the end of the block before
    std::int32_t samples;
};

}  // namespace

Traces acrossGapOverlapAndMidnight() {
    // A shift of 0 joins a block to the one before, so each channel yields three segments, of
    // 31000, 12500 and 12000 samples.
    const Placement placements[] = {
        {0, 12000},     {0, 12000}, {0, 7000},  // 23:58:30 to 00:01:05
        {3250, 12000},  {0, 500},               // after a gap of 3.25 s
        {-2000, 12000},                         // 2 s back
    };
    Traces traces;
    for (std::int32_t channel = 1; channel <= 2; ++channel) {
        std::uint32_t random = 2463534242U + static_cast<std::uint32_t>(channel);
        std::vector<Block> blocks;
        std::int64_t next = kNewYearsEve + (23 * 3600 + 58 * 60 + 30) * 1000;
        std::int64_t index = 0;
        for (const Placement& placement : placements) {
            Block block;
            block.startMs = next + placement.shiftMs;
            for (std::int32_t k = 0; k < placement.samples; ++k) {
                // The index runs on through gaps and overlaps, so overlapping blocks carry new
                // values, not a copy of the earlier ones.
                block.samples.push_back(valueAt(index++, channel, random));
            }
            next = block.startMs + std::int64_t{placement.samples} * traces.msPerSample;
            blocks.push_back(std::move(block));
        }
        traces.channels.push_back(std::move(blocks));
    }
    return traces;
}

Traces flat(std::int32_t samples) {
    Traces traces;
    traces.channels.push_back(
        {Block{kNewYearsEve, std::vector<std::int16_t>(static_cast<std::size_t>(samples), 7)}});
    return traces;
}

std::int64_t instantOf(std::int64_t year, std::int64_t dayOfYear, std::int64_t hour,
                       std::int64_t minute, std::int64_t second, std::int64_t ms) {
    // Days of the year count from 1, so day 1 adds nothing. The years from 1970 up to the one
    // before are then added, with 2000 a leap year and 2100 not.
    std::int64_t days = dayOfYear - 1;
    for (std::int64_t y = 1970; y < year; ++y) {
        days += (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 366 : 365;
    }
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
}

std::vector<Segment> segmentsOf(const std::vector<Block>& blocks, std::int32_t msPerSample) {
    std::vector<Segment> segments;
    for (const Block& block : blocks) {
        if (!segments.empty()) {
            Segment& last = segments.back();
            const std::int64_t expected =
                last.startMs + static_cast<std::int64_t>(last.samples.size()) * msPerSample;
            // The match must be exact: a block that starts even 1 ms early or late opens a new
            // segment.
            if (block.startMs == expected) {
                last.samples.insert(last.samples.end(), block.samples.begin(), block.samples.end());
                continue;
            }
        }
        segments.push_back(block);
    }
    return segments;
}

}  // namespace field
