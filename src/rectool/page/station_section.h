#pragma once

#include <string>
#include <vector>

#include "rectool/station/station.h"

// What the page says of the station: its name in the title, each
// channel's name on its plot, and a table of its place and channels.

namespace rectool {

// "7A.KW03, " before the page's own title; empty without a station.
[[nodiscard]] std::string stationTitle(const StationMetadata* station);

// The table of the station: its codes, where they come from, its place
// and each channel's code and orientation; empty without a station.
[[nodiscard]] std::string stationTable(const StationMetadata* station);

}  // namespace rectool
