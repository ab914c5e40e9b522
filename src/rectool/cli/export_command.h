#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Plans the export of channels of recordings, then runs the plan; returns
// the exit status.
[[nodiscard]] int runExport(const ExportOptions& options);

}  // namespace rectool
