// rectool/page: the HTML page of the model. Uses model, timeline and output.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "rectool/model/coverage.h"
#include "rectool/model/envelope.h"
#include "rectool/model/summary.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/sink.h"
#include "rectool/station/station.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// The envelopes a page embeds, as multiples of the columns it draws: its
// zoom stays sharp down to a sixteenth of the recording.
inline constexpr std::int32_t kPageLevels[] = {1, 4, 16};

// One self-contained HTML page: a banner of the recording's state, the
// summary with its findings linked to the plots, one SVG plot per channel
// of the envelope levels[0] with every gap, overlap, damaged stretch,
// alarm, status run and full-scale sample marked, the finer levels for its
// zoom, and the block table. It refers to nothing outside itself and
// shows its plots without its script. A station, when its codes are known,
// names the page and the plots, and has a table of its own.
void writeHtmlPage(const Summary& summary, std::span<const Envelope> levels, Sink& out,
                   const StationMetadata* station = nullptr);

// The page of a timeline of several recordings: the banner and summary of
// its coverage, a coverage bar for each recording above the plots on
// their time axis, the plots over the whole timeline with every gap,
// overlap and damaged stretch marked, those between recordings too, and
// the tables of the recordings and the stretches.
void writeTimelinePage(const Coverage& coverage, const TimelineTracks& tracks,
                       const std::vector<LeftOutRecording>& leftOut,
                       std::span<const Envelope> levels, Sink& out,
                       const StationMetadata* station = nullptr);

}  // namespace rectool
