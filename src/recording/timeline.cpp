#include "rec2txt/timeline.h"

#include <cstdlib>
#include <initializer_list>

namespace rec2txt {

UnixMs blockFullTime(std::uint32_t blockDate, TimeTick blockTick) {
    const std::int64_t timeOfDay = blockTick % kMsPerDay;
    if (blockDate == 0) {
        return timeOfDay;
    }
    const UnixMs date = std::int64_t{blockDate} * 1000;
    const UnixMs sameDay = date - date % kMsPerDay + timeOfDay;
    // Of that time on the day before, the day itself and the day after, the
    // one nearest the date; the earlier on a tie.
    UnixMs nearest = sameDay - kMsPerDay;
    for (const UnixMs candidate : {sameDay, sameDay + kMsPerDay}) {
        if (std::llabs(candidate - date) < std::llabs(nearest - date)) {
            nearest = candidate;
        }
    }
    return nearest;
}

bool dateAgreesWithTick(std::uint32_t blockDate, TimeTick blockTick) {
    return blockDate == 0 ||
           std::llabs(blockFullTime(blockDate, blockTick) - std::int64_t{blockDate} * 1000) <= 1000;
}

Continuity continuityBetween(UnixMs previousLastMs, UnixMs startMs, std::int32_t msPerSample) {
    Continuity continuity;
    continuity.gapMs = startMs - previousLastMs - msPerSample;
    if (startMs <= previousLastMs) {
        continuity.seam = Seam::overlap;
    } else if (msPerSample > 0 && continuity.gapMs >= msPerSample) {
        continuity.seam = Seam::gap;
        continuity.missingSamples = continuity.gapMs / msPerSample;
    }
    return continuity;
}

std::optional<std::int64_t> timeStepBetween(UnixMs implied, UnixMs start,
                                            std::int32_t msPerSample) {
    const std::int64_t step = start - implied;
    if (2 * std::llabs(step) > msPerSample) {
        return step;
    }
    return std::nullopt;
}

namespace {

// The first sample index at or after instant t of a block starting at
// startMs, within 0 to samples. Any instants, however far apart, give an
// index: the difference is taken without overflow.
std::int32_t firstIndexAtOrAfter(UnixMs t, UnixMs startMs, std::int32_t samples,
                                 std::int32_t msPerSample) {
    std::int64_t offsetMs = 0;
    if (__builtin_sub_overflow(t, startMs, &offsetMs)) {
        return t < startMs ? 0 : samples;
    }
    if (offsetMs <= 0) {
        return 0;
    }
    if (offsetMs >= std::int64_t{samples} * msPerSample) {
        return samples;
    }
    return static_cast<std::int32_t>((offsetMs + msPerSample - 1) / msPerSample);
}

}  // namespace

SampleRange samplesInWindow(const TimeWindow& window, UnixMs startMs,
                            std::int32_t samplesPerChannel, std::int32_t msPerSample) {
    if (samplesPerChannel <= 0 || msPerSample <= 0) {
        return {};
    }
    const std::int32_t first =
        window.start ? firstIndexAtOrAfter(*window.start, startMs, samplesPerChannel, msPerSample)
                     : 0;
    const std::int32_t end =
        window.end ? firstIndexAtOrAfter(*window.end, startMs, samplesPerChannel, msPerSample)
                   : samplesPerChannel;
    return end > first ? SampleRange{first, end - first} : SampleRange{first, 0};
}

}  // namespace rec2txt
