#pragma once

#include "rectool/model/coverage.h"
#include "rectool/output/sink.h"
#include "rectool/report/json_writer.h"

// The reports of `info --merge`: text, and one JSON document.

namespace rectool {

void writeCoverageText(const Coverage& coverage, Sink& out);

// {"format_version": 1, "merged": {...}}.
void writeCoverageJson(const Coverage& coverage, JsonWriter& json);

}  // namespace rectool
