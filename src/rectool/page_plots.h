#pragma once

#include <span>

#include "rectool/envelope.h"
#include "rectool/page_marks.h"
#include "rectool/sink.h"
#include "rectool/summary.h"

namespace rectool {

// The plots section: the legend, then for each channel an SVG plot of its
// envelope with its value and time axes, the marks of its findings, the
// band of status states under it, and its envelope at every level of
// detail for the page's zoom. levels[0] is the one drawn.
void writePlots(const Summary& summary, std::span<const Envelope> levels, const PlotMarks& marks,
                Sink& out);

}  // namespace rectool
