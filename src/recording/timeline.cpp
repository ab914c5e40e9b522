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

}  // namespace rec2txt
