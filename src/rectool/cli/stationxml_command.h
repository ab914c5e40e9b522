#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Writes the StationXML of the recordings' station; returns the exit status.
[[nodiscard]] int runStationXml(const StationXmlOptions& options);

}  // namespace rectool
