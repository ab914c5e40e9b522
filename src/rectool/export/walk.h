// rectool/export: what every format shares, and the walk. Uses timeline and output.
#pragma once

#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/format.h"
#include "rectool/export/report.h"
#include "rectool/output/output_guard.h"

// An export in one pass over the recording, in any format that writes as it
// goes (csv, tsv, miniSEED, SAC): the samples of the window, every gap,
// overlap and damage reported on standard error, outputs per group and per
// segment as the format asks, and no output that is the recording or
// another output of the run.

namespace rectool {

struct ExportJob {
    FormatWriter* format = nullptr;
    rec2txt::TimeWindow window;  // on full times
    // Every recording the run was given, kept or left out: no output may be one.
    std::vector<std::string> recordings;
    bool salvage = false;
    bool progress = false;
    // A table without times, whose gaps would pass unseen: refused when the
    // window holds one.
    bool refuseSeams = false;
    unsigned threads = 1;                  // that decode and format blocks; 0: one per CPU
    const char* progressLabel = "export";  // the progress line's name of the command
    ExportReport* report = nullptr;        // where the messages go
    // The station file the run reads, which no output may be either; empty: none.
    std::string stationFile;
};

struct RecordingSet;

// Whether the export may begin, before anything is written or any sample
// read: the outputs' names, when they do not depend on the segments, are
// taken at once; otherwise, on files, a look through the info blocks finds
// every output's name and refuses a clash, or a gap that a table without
// times would hide. A pipe cannot be read twice: the names that depend on
// its segments are taken as each output opens. False after the message.
[[nodiscard]] bool checkExportOutputs(RecordingSet& set, const ExportJob& job);

// The guard of a run that reads the recordings and the station file
// (empty: none), which no output may be.
[[nodiscard]] OutputGuard outputGuardOf(const std::vector<std::string>& recordings,
                                        const std::string& stationFile);

// Over the recordings of a set as one timeline, once checkExportOutputs
// has passed. Returns the exit status.
[[nodiscard]] int runExportWalk(RecordingSet& set, const ExportJob& job);

}  // namespace rectool
