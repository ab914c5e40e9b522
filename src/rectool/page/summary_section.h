#pragma once

#include "rectool/model/summary.h"
#include "rectool/output/sink.h"
#include "rectool/page/marks.h"
#include "rectool/page/page_options.h"

#include <string>

namespace rectool {

// The banner that says at a glance whether the recording is clean, has
// findings or is damaged; then the tables of the header, the data and the
// channels, the station's table (stationTable, empty without one), and the
// list of findings, each linked to its mark.
void writeSummary(const Summary& summary, const PlotMarks& marks, const PagePlots& plots,
                  const PageOptions& options, const std::string& station, Sink& out);

// The table of the blocks, a row each, damaged ones included, in a
// <details> that is open when it is short.
void writeBlockTable(const Summary& summary, Sink& out);

}  // namespace rectool
