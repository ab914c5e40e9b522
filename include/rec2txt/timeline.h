#pragma once

#include "rec2txt/export.h"

#include <cstdint>
#include <optional>

#include "rec2txt/format.h"

// Blocks on one time line. A block carries its calendar time (blockDate, in
// seconds) and the time of day of its first sample (blockTick, in ms); its
// full time is the instant whose time of day is blockTick (taken modulo 24
// hours) that lies nearest to blockDate. A blockDate of 0 means no date, and
// the full time is blockTick's time of day on 1970-01-01.

namespace rec2txt {

// Milliseconds since 1970-01-01 00:00:00 UTC.
using UnixMs = std::int64_t;

[[nodiscard]] REC2TXT_EXPORT UnixMs blockFullTime(std::uint32_t blockDate, TimeTick blockTick);

// False when the full time lies more than a second from blockDate; true for
// a block without a date.
[[nodiscard]] REC2TXT_EXPORT bool dateAgreesWithTick(std::uint32_t blockDate, TimeTick blockTick);

enum class Seam : std::uint8_t {
    continuous,  // less than one sample interval missing
    gap,         // at least one sample interval missing
    overlap,     // the block starts at or before the last sample before it
};

struct Continuity {
    Seam seam = Seam::continuous;
    std::int64_t gapMs = 0;           // start - previous last sample - msPerSample
    std::int64_t missingSamples = 0;  // gapMs / msPerSample, for a gap
};

// How a block starting at startMs follows one whose last sample lies at
// previousLastMs.
[[nodiscard]] REC2TXT_EXPORT Continuity continuityBetween(UnixMs previousLastMs, UnixMs startMs,
                                                          std::int32_t msPerSample);

// Whether the samples' times are exact: at a rate that divides 1000 each
// interval is a whole number of milliseconds, so that the start of a
// stretch implies the time of each sample after it. At other rates the
// times of the samples drift from the rate, and no time is implied.
[[nodiscard]] constexpr bool exactSampleTimes(std::int32_t msPerSample, std::int32_t sampleRate) {
    return msPerSample > 0 && std::int64_t{msPerSample} * sampleRate == 1000;
}

// A start that lies more than half a sample interval from the time implied
// for it is a time step: how far it lies (start - implied), or none.
[[nodiscard]] REC2TXT_EXPORT std::optional<std::int64_t> timeStepBetween(UnixMs implied,
                                                                         UnixMs start,
                                                                         std::int32_t msPerSample);

// A window on full times. It takes the samples whose instant t has
// start <= t < end, so that windows laid end to end take each sample once;
// an unset bound does not limit.
struct TimeWindow {
    std::optional<UnixMs> start;
    std::optional<UnixMs> end;
};

// The samples of one channel of a block that lie in a window: indexes
// first to first + count - 1. Sample i of a block starting at startMs lies
// at startMs + i * msPerSample.
struct SampleRange {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

[[nodiscard]] REC2TXT_EXPORT SampleRange samplesInWindow(const TimeWindow& window, UnixMs startMs,
                                                         std::int32_t samplesPerChannel,
                                                         std::int32_t msPerSample);

}  // namespace rec2txt
