#pragma once

#include <string>

#include "rec2txt/error.h"

namespace rectool {

// What went wrong, with the system's reason where there is one:
// "cannot be opened: No such file or directory".
[[nodiscard]] std::string describeFailure(const rec2txt::Status& status);

}  // namespace rectool
