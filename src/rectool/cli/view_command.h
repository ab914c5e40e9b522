#pragma once

#include "rectool/cli/command_line.h"

namespace rectool {

// Writes the page of one recording, or of several as one timeline;
// returns the exit status, as info's and info --merge's.
[[nodiscard]] int runView(const ViewOptions& options);

}  // namespace rectool
