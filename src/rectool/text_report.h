#pragma once

#include <string>

#include "rectool/sink.h"
#include "rectool/summary.h"

namespace rectool {

struct TextReportOptions {
    bool blocks = false;  // one line per block
};

// The report of one recording, as lines of text.
void writeTextReport(const Summary& summary, const TextReportOptions& options, Sink& out);

// Why the recording could not be read as one, for standard error; empty
// when it could.
[[nodiscard]] std::string unreadableMessage(const Summary& summary);

}  // namespace rectool
