// rectool/page: the HTML page of the model. Uses model, timeline and output.
#pragma once

#include <string>
#include <vector>

#include "rectool/model/coverage.h"
#include "rectool/model/page_collector.h"
#include "rectool/model/summary.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/sink.h"
#include "rectool/page/page_options.h"
#include "rectool/station/station.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// One self-contained HTML page: a banner of the recording's state, the
// summary with its findings linked to the plots, one SVG plot per channel
// drawn with every gap, overlap, damaged stretch, alarm, status run and
// run at full scale marked, its spectrogram, what the page's zoom draws
// from, the day plot of a long page, and the block table. It refers to
// nothing outside itself and shows its plots without its script. A
// station, when its codes are known, names the page and the plots, and
// has a table of its own.
void writeHtmlPage(const Summary& summary, const PagePlots& plots, const PageOptions& options,
                   Sink& out, const StationMetadata* station = nullptr);

// The page of a timeline of several recordings: the banner and summary of
// its coverage, a coverage bar for each recording above the plots on
// their time axis, the plots over the whole timeline with every gap,
// overlap and damaged stretch marked, those between recordings too, and
// the tables of the recordings and the stretches.
void writeTimelinePage(const Coverage& coverage, const TimelineTracks& tracks,
                       const std::vector<LeftOutRecording>& leftOut, const PagePlots& plots,
                       const PageOptions& options, Sink& out,
                       const StationMetadata* station = nullptr);

// A page of the day plot alone, of one recording or of a timeline.
void writeDayPlotPage(const Summary& summary, const PagePlots& plots, const PageOptions& options,
                      Sink& out, const StationMetadata* station = nullptr);
void writeTimelineDayPlotPage(const Coverage& coverage, const TimelineTracks& tracks,
                              const PagePlots& plots, const PageOptions& options, Sink& out,
                              const StationMetadata* station = nullptr);

}  // namespace rectool
