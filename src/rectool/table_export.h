#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"
#include "rectool/command_line.h"
#include "rectool/export_window.h"

// A csv or tsv export in one pass: the samples of the window, every gap
// and overlap reported, outputs per channel group and per segment as the
// pattern asks.

namespace rectool {

struct TableExport {
    std::string recording;  // its name, as the command line gives it, for messages
    ExportFormat format = ExportFormat::csv;
    TimeColumn time = TimeColumn::iso;
    GapMode gaps = GapMode::mark;
    std::vector<std::int32_t> channels;
    WindowTexts window;
    std::string pattern;      // with {channel}, {segment}, {start}; or a plain path
    bool perChannel = false;  // one output per channel
    bool salvage = false;
    bool progress = false;
    unsigned threads = 1;  // that decode and format blocks; 0: one per CPU
};

// Returns the exit status.
[[nodiscard]] int runTableExport(const rec2txt::Recording& recording, const TableExport& job);

}  // namespace rectool
