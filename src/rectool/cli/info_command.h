#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Reports each recording on standard output; returns the exit status.
[[nodiscard]] int runInfo(const InfoOptions& options);

}  // namespace rectool
