#pragma once

#include <string>
#include <vector>

#include "rectool/station/station.h"

// What the page says of the station: its name in the title, each
// channel's name on its plot, and a table of its place and channels.

namespace rectool {

// "7A.KW03, " before the page's own title; empty without a station.
[[nodiscard]] std::string stationTitle(const StationMetadata* station);

// The label of each of numChannels plots: "7A.KW03.00.HHZ", or "Channel 1"
// for a channel without codes.
[[nodiscard]] std::vector<std::string> plotLabels(const StationMetadata* station,
                                                  std::int32_t numChannels);

// The table of the station: its codes, where they come from, its place
// and each channel's code and orientation; empty without a station.
[[nodiscard]] std::string stationTable(const StationMetadata* station);

}  // namespace rectool
