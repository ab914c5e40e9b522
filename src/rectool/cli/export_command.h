#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Exports channels of one recording; returns the exit status.
[[nodiscard]] int runExport(const ExportOptions& options);

}  // namespace rectool
