#pragma once

#include "rectool/coverage.h"
#include "rectool/json_writer.h"
#include "rectool/sink.h"

// The reports of `info --merge`: text, and one JSON document.

namespace rectool {

void writeCoverageText(const Coverage& coverage, Sink& out);

// {"format_version": 1, "merged": {...}}.
void writeCoverageJson(const Coverage& coverage, JsonWriter& json);

}  // namespace rectool
