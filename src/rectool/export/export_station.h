#pragma once

#include <optional>

#include "rectool/export/report.h"
#include "rectool/station/station.h"

// The station of an export, matched before anything is written: the notes
// of the options that stand over the station file, and the refusal, go to
// the export's report.

namespace rectool {

[[nodiscard]] std::optional<StationMetadata> exportStation(const StationOptions& options,
                                                           const DescribedRecordings& recordings,
                                                           ExportReport& report);

}  // namespace rectool
