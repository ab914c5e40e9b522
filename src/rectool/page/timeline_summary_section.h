#pragma once

#include <cstddef>
#include <vector>

#include "rectool/model/coverage.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/sink.h"
#include "rectool/page/marks.h"
#include "rectool/page/page_options.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// The banner that says at a glance whether the timeline is clean, has
// findings or misses data; then the tables of the timeline, the station
// (stationTable, empty without one) and the channels, and the list of
// findings, each linked to its mark.
void writeTimelineSummary(const Coverage& coverage, const TimelineTracks& tracks,
                          const std::vector<LeftOutRecording>& leftOut, const PlotMarks& marks,
                          const PagePlots& plots, const PageOptions& options,
                          const std::string& station, Sink& out);

// Recordings the table of the recordings has rows for at most, so that
// the page of a year of hourly files stays small; the rest are counted.
inline constexpr std::size_t kRecordingRows = 1000;

// The table of the recordings, a row each in timeline order (with the id
// recording-INDEX) and the ones left out after them, and the table of the
// stretches, each in a <details> that is open when it is short.
void writeRecordingTables(const Coverage& coverage, const std::vector<LeftOutRecording>& leftOut,
                          Sink& out);

}  // namespace rectool
