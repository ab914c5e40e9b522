#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/export/run/export_plan.h"
#include "rectool/export/walk.h"

// What a planned walk gives the export's walk: the writer of its format and
// its job. Both are made where the plan looks for its outputs' names and
// again where it runs, so that the plan itself stays a plain value.

namespace rectool {

// miniSEED or SAC on samples that lie as layout says; threads that pack;
// recordings and the station file, that no file a miniSEED pattern names
// by the day may be.
[[nodiscard]] std::unique_ptr<FormatWriter> makeFieldWriter(
    const FieldSettings& settings, FieldLayout layout, unsigned threads,
    const std::vector<std::string>& recordings = {}, const std::string& stationFile = {});

// The format of a walk over a recording set.
[[nodiscard]] std::unique_ptr<FormatWriter> makeFormatWriter(const WalkPlan& plan);

// The walk's job, writing with format and reporting to report.
[[nodiscard]] ExportJob jobOf(const WalkPlan& plan, FormatWriter& format, ExportReport& report);

}  // namespace rectool
