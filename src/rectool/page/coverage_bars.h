#pragma once

#include <cstddef>
#include <vector>

#include "rectool/model/coverage.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/sink.h"
#include "rectool/page/marks.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// Bars of recordings at most: past them consecutive recordings share one.
inline constexpr std::size_t kMostBars = 24;

// The coverage section of a timeline's page, above its plots and on their
// time axis: a bar for the whole timeline, then one for each recording in
// timeline order, labelled with its name, that shows the stretches it
// covers, its gaps, overlaps and damage and those between it and the
// recordings next to it. What falls within one unit of a bar merges into
// one mark whose tooltip lists it, as on the plots, so that a year of
// hourly files still draws a few thousand rects. The recordings left out
// are named under the bars.
void writeCoverageBars(const Coverage& coverage, const TimelineTracks& tracks,
                       const PlotMarks& marks, const std::vector<LeftOutRecording>& leftOut,
                       Sink& out);

}  // namespace rectool
