#pragma once

#include <string>

#include "rec2txt/recording.h"
#include "rec2txt/result.h"

namespace rectool {

// The recording a command names: a path, or "-" for standard input.
[[nodiscard]] rec2txt::Result<rec2txt::Recording> openInput(const std::string& path);

}  // namespace rectool
