#pragma once

#include <string>

#include "rectool/summary.h"

namespace rectool {

struct TextReportOptions {
    bool blocks = false;  // one line per block
};

// The report of one recording, as lines of text.
[[nodiscard]] std::string textReport(const Summary& summary, const TextReportOptions& options);

// Why the recording could not be read as one, for standard error; empty
// when it could.
[[nodiscard]] std::string unreadableMessage(const Summary& summary);

}  // namespace rectool
