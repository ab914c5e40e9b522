// rectool/export: what every format shares, and the walk. Uses timeline and output.
#pragma once

#include "rec2txt/recording.h"
#include "rectool/export/format.h"
#include "rectool/export/report.h"
#include "rectool/timeline/window.h"

// An export in one pass over the recording, in any format that writes as it
// goes (csv, tsv, miniSEED, SAC): the samples of the window, every gap,
// overlap and damage reported on standard error, outputs per group and per
// segment as the format asks, and no output that is the recording or
// another output of the run.

namespace rectool {

struct ExportJob {
    FormatWriter* format = nullptr;
    WindowTexts window;
    bool salvage = false;
    bool progress = false;
    // A table without times, whose gaps would pass unseen: refused when the
    // window holds one.
    bool refuseSeams = false;
    unsigned threads = 1;  // that decode and format blocks; 0: one per CPU
    // Where the messages go; none: standard error.
    ExportReport* report = nullptr;
};

struct RecordingSet;

// Over the recordings of a set as one timeline. Returns the exit status.
[[nodiscard]] int runExportWalk(RecordingSet& set, ExportJob job);

}  // namespace rectool
