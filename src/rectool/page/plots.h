#pragma once

#include <string>
#include <vector>

#include "rectool/model/page_collector.h"
#include "rectool/output/sink.h"
#include "rectool/page/axes.h"
#include "rectool/page/marks.h"
#include "rectool/page/page_options.h"

namespace rectool {

// The plots section: the legend and the zoom's bar, then for each channel
// drawn an SVG plot of its envelope with its value and time axes, scaled
// as the options say, named as marks.names says, the marks of its
// findings, the band of status states under it and its spectrogram; and
// what the page's script draws from at every zoom: each channel's finest
// envelope or every sample, its spectrogram's values, and the findings on
// their exact times (`exact`).
void writePlots(const PagePlots& plots, const PlotMarks& marks, const PlotMarks& exact,
                const PageOptions& options, Sink& out);

// The marks as rects of class cls from y down by height, each with its
// tooltip and its times; with a prefix, the i-th has the id prefix + i.
[[nodiscard]] std::string markRects(const char* cls, const std::string& prefix,
                                    const std::vector<Mark>& marks, double y, double height);

// The labels of a time axis under a plot, placed along its width.
[[nodiscard]] std::string timeAxisHtml(const std::vector<TimeTick>& ticks, const PlotSpace& space);

// The data the page's scripts share: the span, the sample interval, the
// stretches of the samples it holds, the command of a window's page and
// the spectrogram's colours; as one JSON script.
void writePageData(const PagePlots& plots, const PageOptions& options, Sink& out);

// What the scripts draw a channel's trace from: its overview, and its
// finest envelope or every sample.
void writeTraceData(const PagePlots& plots, const ChannelPlot& plot, Sink& out);

}  // namespace rectool
