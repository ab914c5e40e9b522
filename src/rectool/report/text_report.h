// rectool/report: the text and JSON views of the model. Uses model, timeline and output.
#pragma once

#include <string>

#include "rectool/model/summary.h"
#include "rectool/output/sink.h"
#include "rectool/station/station.h"

namespace rectool {

struct TextReportOptions {
    bool blocks = false;  // one line per block
    // The station, when codes are known: a section of its own.
    const StationMetadata* station = nullptr;
};

// The report of one recording, as lines of text.
void writeTextReport(const Summary& summary, const TextReportOptions& options, Sink& out);

// Why the recording could not be read as one, for standard error; empty
// when it could.
[[nodiscard]] std::string unreadableMessage(const Summary& summary);

}  // namespace rectool
