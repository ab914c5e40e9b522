/*
 * Chooses round ticks for the plots' two axes. On the time axis a step is picked from the span and
 * ticks are laid from the start day's midnight; on the value axis the step and the bounds are
 * settled together, and ValueScale::ticks then lists the multiples between them.
 */
#include "rectool/page/axes.h"

#include "rec2txt/iso_time.h"

namespace rectool {

namespace {

using rec2txt::kMsPerDay;
using rec2txt::UnixMs;

// The first listed step that goes into the span at most 8 times, rounded down: an hour gives
// 600000, which goes in 6 times. Past the list the step is whole days: 80 days give 11.
std::int64_t tickStep(std::int64_t span) {
    static constexpr std::int64_t kSteps[] = {
        1,        2,        5,        10,        20,       50,      100,     200,
        500,      1000,     2000,     5000,      10000,    15000,   30000,   60000,
        120000,   300000,   600000,   900000,    1800000,  3600000, 7200000, 10800000,
        21600000, 43200000, 86400000, 172800000, 604800000};
    for (const std::int64_t step : kSteps) {
        if (span / step <= 8) {
            return step;
        }
    }
    return (span / 8 / kMsPerDay + 1) * kMsPerDay;
}

// Rounds down for negative a too, where / rounds toward zero: -7 by 2 is -4. b must be positive.
// Negating a and the result rounds up.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

std::vector<TimeTick> timeTicks(UnixMs start, UnixMs end) {
    std::vector<TimeTick> ticks;
    const std::int64_t step = tickStep(std::max<std::int64_t>(end - start, 1));
    const UnixMs day = rec2txt::dayStart(start);
    // The first multiple of step, counted from midnight, at or after start: 10:07 with ten-minute
    // steps gives 10:10. The -1 keeps a start that is itself a multiple.
    for (UnixMs t = day + (floorDiv(start - day - 1, step) + 1) * step; t <= end; t += step) {
        const std::string iso = rec2txt::isoTime(t);  // YYYY-MM-DDTHH:MM:SS.mmmZ
        TimeTick tick;
        tick.at = t;
        tick.midnight = rec2txt::dayStart(t) == t;
        if (step >= kMsPerDay) {
            tick.time = iso.substr(0, 10);
        } else {
            tick.time = iso.substr(11, step < 1000 ? 12 : step < 60000 ? 8 : 5);
            if (ticks.empty() || tick.midnight) {
                tick.date = iso.substr(0, 10);
            }
        }
        ticks.push_back(std::move(tick));
    }
    return ticks;
}

ValueScale valueScale(std::int32_t min, std::int32_t max) {
    ValueScale scale;
    scale.low = min;
    scale.high = max;
    if (max - min < 2) {
        scale.low -= 1;
        scale.high += 1;
    }
    for (std::int64_t magnitude = 1;; magnitude *= 10) {
        for (const std::int64_t factor : {1, 2, 5}) {
            const std::int64_t step = factor * magnitude;
            const std::int64_t first = -floorDiv(-std::int64_t{scale.low}, step);
            const std::int64_t last = floorDiv(scale.high, step);
            if (last - first > 4) {
                continue;
            }
            scale.step = static_cast<std::int32_t>(step);
            // Fewer than three ticks inside: the bounds widen to the next ones.
            if (last - first < 2) {
                // For 2 to 12, step 2 has six multiples and step 5 just two, 5 and 10, so the
                // bounds become 0 and 15.
                scale.low = static_cast<std::int32_t>(floorDiv(scale.low, step) * step);
                scale.high =
                    static_cast<std::int32_t>(-floorDiv(-std::int64_t{scale.high}, step) * step);
            }
            return scale;
        }
    }
}

std::vector<std::int32_t> ValueScale::ticks() const {
    std::vector<std::int32_t> out;
    const std::int64_t first = -floorDiv(-std::int64_t{low}, step) * step;
    // Counted in 64 bits, so that the step past high cannot overflow.
    for (std::int64_t v = first; v <= high; v += step) {
        out.push_back(static_cast<std::int32_t>(v));
    }
    return out;
}

}  // namespace rectool
