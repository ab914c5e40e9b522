/*
 * Settles the choices a page leaves open: the length of a day plot's line and the range of values,
 * with its wording, that a channel is scaled to.
 */
#include "rectool/page/page_options.h"

namespace rectool {

std::int32_t lineMinutesFor(std::int64_t spanMs) {
    constexpr std::int64_t kHour = 3600 * 1000;
    // Exactly 12 hours still gets lines of 30 minutes.
    if (spanMs > 12 * kHour) {
        return 60;
    }
    return spanMs >= 6 * kHour ? 30 : 15;
}

ValueRange scaleRange(const ChannelPlot& plot, PlotScale scale) {
    return scale == PlotScale::robust ? plot.robust : plot.full;
}

std::string scaleText(const ChannelPlot& plot, PlotScale scale) {
    const ValueRange range = scaleRange(plot, scale);
    // Checked first, since an empty range has no low and high to show.
    if (!range.any) {
        return "no samples";
    }
    const std::string values =
        std::to_string(range.low) + " to " + std::to_string(range.high) + " counts";
    return scale == PlotScale::robust
               ? "scale: robust, " + values + ", 0.1 % to 99.9 % of its samples"
               : "scale: full range, " + values + ", all of its samples";
}

}  // namespace rectool
