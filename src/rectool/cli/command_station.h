#pragma once

#include <optional>

#include "rectool/station/station.h"

// The station of the recordings that info and view report, matched before
// anything is written: the notes of the options that stand over the
// station file, and a refusal, go to standard error.

namespace rectool {

// The options' source; nothing after its refusal.
[[nodiscard]] std::optional<StationSource> commandStationSource(const StationOptions& options);

// The station of the recordings into station, left empty when no codes are
// known; false after a refusal.
[[nodiscard]] bool describeCommandStation(const StationSource& source,
                                          const DescribedRecordings& recordings,
                                          std::optional<StationMetadata>& station);

}  // namespace rectool
