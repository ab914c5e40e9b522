#pragma once

#include "rectool/model/coverage.h"
#include "rectool/output/sink.h"
#include "rectool/report/json_writer.h"
#include "rectool/station/station.h"

// The reports of `info --merge`: text, and one JSON document.

namespace rectool {

// station: when codes are known, a section of its own, or "station".
void writeCoverageText(const Coverage& coverage, Sink& out,
                       const StationMetadata* station = nullptr);

// {"format_version": 1, "merged": {...}}.
void writeCoverageJson(const Coverage& coverage, JsonWriter& json,
                       const StationMetadata* station = nullptr);

}  // namespace rectool
