#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/timeline.h"
#include "rectool/cli/command_line.h"
#include "rectool/page/page_options.h"
#include "rectool/station/station.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// The page `rectool view` writes, planned: its output checked against
// every recording named, and the recording opened, or the recordings of a
// timeline with every header read; the channels drawn and the window on
// full times, refused as export refuses them; what the page shows.
struct ViewPlan {
    std::vector<std::string> files;
    std::string output;
    bool progress = false;
    unsigned threads = 0;  // that decode the samples; 0: as many as the machine has
    // One recording, opened, or why it could not be, which the page's run reports.
    std::optional<rec2txt::Result<rec2txt::Recording>> recording;
    std::optional<RecordingSet> timeline;  // several
    std::vector<std::int32_t> channels;    // counted from 1; of a readable header
    rec2txt::TimeWindow window;
    PageOptions page;
    bool dayPlotOnly = false;  // a page of the day plot alone
    // With station options, matched before the page is written; none
    // where no codes are known.
    std::optional<StationMetadata> station;
};

// Nothing, after the refusal's message, when the run must not begin.
[[nodiscard]] std::optional<ViewPlan> planView(const ViewOptions& options);

// Writes the page of one recording, or of several as one timeline;
// returns the exit status, as info's and info --merge's.
[[nodiscard]] int runViewPlan(ViewPlan& plan);

// The two, one after the other.
[[nodiscard]] int runView(const ViewOptions& options);

}  // namespace rectool
