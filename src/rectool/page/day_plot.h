#pragma once

#include <cstdint>

#include "rectool/model/page_collector.h"
#include "rectool/output/sink.h"
#include "rectool/page/marks.h"
#include "rectool/page/page_options.h"

// The day plot: each channel drawn as stacked lines of 15, 30 or 60
// minutes from the UTC multiples of that length, each labelled with its
// start, on one amplitude scale for all its lines: the plot's range, as
// its options scale it, spans one line's height, and a trace reaches into
// the lines next to it by at most one line's height, past which it is cut
// off. Gaps, damage and runs at full scale are marked on their lines, and
// each channel is named as exact.names says. The page's script draws the
// traces from the data the page holds.

namespace rectool {

// Lines of a day plot at most: a month of hours.
inline constexpr std::int64_t kMostDayLines = 31 * 24;

void writeDayPlot(const PagePlots& plots, const PlotMarks& exact, const PageOptions& options,
                  Sink& out);

}  // namespace rectool
