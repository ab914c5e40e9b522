#pragma once

#include <span>
#include <string>
#include <vector>

#include "rectool/model/envelope.h"
#include "rectool/model/summary.h"
#include "rectool/output/sink.h"
#include "rectool/page/axes.h"
#include "rectool/page/marks.h"

namespace rectool {

// The plots section: the legend, then for each channel an SVG plot of its
// envelope with its value and time axes, the marks of its findings, the
// band of status states under it, and its envelope at every level of
// detail for the page's zoom. levels[0] is the one drawn; labels name the
// plots, one a channel.
void writePlots(const Summary& summary, std::span<const Envelope> levels, const PlotMarks& marks,
                const std::vector<std::string>& labels, Sink& out);

// The same for any source of the plots: its channels and sample interval,
// and the band of its status states (statusBand).
void writePlots(std::int32_t numChannels, std::int32_t msPerSample, const std::string& statusBand,
                std::span<const Envelope> levels, const PlotMarks& marks,
                const std::vector<std::string>& labels, Sink& out);

// The band of status states under every plot: one rect per run of columns
// of the envelope with the same states.
[[nodiscard]] std::string statusBand(const RecordLog<StatusRun>& runs, const Envelope& envelope);

// The marks as rects of class cls from y down by height, each with its
// tooltip; with a prefix, the i-th has the id prefix + i.
[[nodiscard]] std::string markRects(const char* cls, const std::string& prefix,
                                    const std::vector<Mark>& marks, double y, double height);

// The labels of a time axis under a plot, placed along its width.
[[nodiscard]] std::string timeAxisHtml(const std::vector<TimeTick>& ticks, const PlotSpace& space);

}  // namespace rectool
