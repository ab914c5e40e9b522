#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rectool/cli/command_line.h"
#include "rectool/station/station.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// What `rectool info` reports, planned: the recordings named, checked
// against standard output, and with --merge their set, every header read;
// with station options, the station of each recording (or of the
// timeline), matched before any report is written.
struct InfoPlan {
    std::vector<std::string> files;
    std::optional<RecordingSet> timeline;  // --merge
    // Of each file, or with --merge of the timeline; none where no codes
    // are known, or the file cannot be read as a recording.
    std::vector<std::optional<StationMetadata>> stations;
    // The files that can be read only once, kept open from their match on.
    std::vector<std::optional<rec2txt::Result<rec2txt::Recording>>> readOnce;
    bool json = false;
    bool blocks = false;
    bool withSamples = true;
    bool progress = false;
    unsigned threads = 0;  // 0: as many as the machine has
};

// Nothing, after the refusal's message, when the run must not begin.
[[nodiscard]] std::optional<InfoPlan> planInfo(const InfoOptions& options);

// Reports each recording, or the timeline, on standard output; returns the
// exit status.
[[nodiscard]] int runInfoPlan(InfoPlan& plan);

// The two, one after the other.
[[nodiscard]] int runInfo(const InfoOptions& options);

}  // namespace rectool
