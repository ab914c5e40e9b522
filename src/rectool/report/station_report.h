#pragma once

#include "rectool/output/sink.h"
#include "rectool/report/json_writer.h"
#include "rectool/station/station.h"

// What the reports of `info` say of the station: its codes, where its facts
// come from and how its channels were matched, its place, and each
// channel's code, orientation, depth and sensitivity.

namespace rectool {

// A "Station" section of the text report.
void writeStationText(const StationMetadata& station, Sink& out);

// The object under "station" in the JSON report; a fact not known is null.
void writeStationJson(const StationMetadata& station, JsonWriter& json);

}  // namespace rectool
