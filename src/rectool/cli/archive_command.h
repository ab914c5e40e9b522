#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Merges recordings into an archive; returns the exit status.
[[nodiscard]] int runArchiveCommand(const ArchiveOptions& options);

}  // namespace rectool
