#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rectool/cli/command_line.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

// What `rectool info` reports, planned: the recordings named, checked
// against standard output, and with --merge their set, every header read.
struct InfoPlan {
    std::vector<std::string> files;
    std::optional<RecordingSet> timeline;  // --merge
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
