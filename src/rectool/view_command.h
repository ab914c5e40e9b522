#pragma once

#include "rectool/command_line.h"

namespace rectool {

// Writes the page of one recording; returns the exit status, as info's.
[[nodiscard]] int runView(const ViewOptions& options);

}  // namespace rectool
