#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"

// The ticks of the page's plots: round times on the time axis, dated at
// the first tick and at every midnight, and 3 to 5 round values on the
// value axis. The page's script follows the same rules when it zooms.

namespace rectool {

struct TimeTick {
    rec2txt::UnixMs at = 0;
    std::string time;  // "10:00", "10:00:30" or "10:00:30.250"; a date when ticks are days apart
    std::string date;  // "2026-12-01" at the first tick and at midnight, else empty
    bool midnight = false;
};

// At most eight ticks from start to end, a round step apart.
[[nodiscard]] std::vector<TimeTick> timeTicks(rec2txt::UnixMs start, rec2txt::UnixMs end);

struct ValueScale {
    std::int32_t low = -1;  // the bottom of the plot
    std::int32_t high = 1;  // its top
    std::int32_t step = 1;  // between ticks
    // The multiples of step from low to high: 3 to 5 of them.
    [[nodiscard]] std::vector<std::int32_t> ticks() const;
    // From the top (0) to the bottom (height) of the plot.
    [[nodiscard]] double yOf(double value, double height) const {
        return height * (static_cast<double>(high) - value) / static_cast<double>(high - low);
    }
};

// [min, max] (widened by one either way when narrower than 2) with the
// smallest round step, 1, 2 or 5 times a power of ten, that puts at most
// five ticks in it; where that leaves fewer than three, the bounds widen
// to the ticks around them.
[[nodiscard]] ValueScale valueScale(std::int32_t min, std::int32_t max);

}  // namespace rectool
