// rectool/export/run: an export of any format, planned once, then run. Uses the formats and
// what they use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"
#include "rectool/export/options.h"
#include "rectool/export/report.h"
#include "rectool/export/txt/txt_export.h"
#include "rectool/station/station.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/window.h"

// The plan of an export: its options turned, once, into all that the run
// needs (the recordings with their headers read, the channels, the window
// on full times, the outputs and the format's settings), every refusal
// made on the way, in the order rectool has always made them. Planning
// reads headers and, where a check needs them, info blocks (the first
// block's full time; the look that finds every output's name or a gap that
// a table without times would hide; txt's counting pass), but no samples,
// and writes nothing. `rectool export`, `python3 -m rectool export` and
// the Python module's write() plan with these functions, and run the plan.

namespace rectool {

// csv and tsv.
struct TableSettings {
    ExportFormat format = ExportFormat::csv;
    TimeColumn time = TimeColumn::iso;
    GapMode gaps = GapMode::mark;
    std::optional<std::int32_t> fillValue;  // --gaps fill: the cells' value; unset: empty
    // Names the outputs, a checked --output-pattern ({{ and }} for the
    // braces of -o); "-": standard output.
    std::string pattern = "-";
    bool perChannel = false;  // one output a channel
    StationCodes codes{};     // for the names
    // The columns' names, NET.STA.LOC.CHA, where codes are known; none:
    // by number.
    std::vector<std::string> names{};
};

// miniSEED and SAC.
struct FieldSettings {
    ExportFormat format = ExportFormat::mseed;
    StationMetadata station;  // of the channels, in their order
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int32_t recordLength = 4096;
    // mseed: the file, "-" for standard output; sac: the pattern that names
    // the files, empty for the field's names.
    std::string output;
    // mseed: the checked pattern that names the files, instead of output.
    std::optional<std::string> outputPattern;
};

// An export in one pass over the recordings of a set as one timeline.
struct WalkPlan {
    RecordingSet set;
    // Every recording named, kept or left out: no output may be one.
    std::vector<std::string> recordings;
    std::vector<std::int32_t> channels;  // counted from 1, checked against the recordings
    rec2txt::TimeWindow window;          // on full times
    bool salvage = false;
    bool progress = false;
    unsigned threads = 0;  // that decode, format and pack; 0: one per CPU
    std::variant<TableSettings, FieldSettings> settings;
    std::string stationFile;  // read by the run, which no output may be; empty: none
};

// txt: the converter's files of one recording that can be read twice.
struct TxtPlan {
    rec2txt::Recording recording;
    TxtExport job;
    std::uint32_t count = 0;  // the samples of each file, as the counting pass found them
};

using ExportPlan = std::variant<TxtPlan, WalkPlan>;

// The plan of `rectool export` with these options. Nothing, after the
// refusal's message, when the run must not begin.
[[nodiscard]] std::optional<ExportPlan> planExport(const ExportOptions& options,
                                                   ExportReport& report);

// A miniSEED or SAC export as the module's write() asks for it: the
// station's options and the format's as given.
struct FieldExport {
    ExportFormat format = ExportFormat::mseed;  // mseed or sac
    StationOptions station;
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int64_t recordLength = 4096;
    // mseed: the file, or "-" for standard output; sac: the pattern that
    // names the files, empty for the field's names.
    std::string output;
    unsigned threads = 0;  // that pack or take out samples; 0: one per CPU
    // mseed: the pattern that names the files, instead of output.
    std::optional<std::string> outputPattern = std::nullopt;
};

// The station matched and the format's own options checked, of an export
// of the recordings' selected channels. Nothing, after report.refused, for
// what the format cannot take or the station does not fit.
[[nodiscard]] std::optional<FieldSettings> planFieldSettings(const FieldExport& request,
                                                             const DescribedRecordings& recordings,
                                                             ExportReport& report);

// The plan of a miniSEED or SAC export of a set opened already, as
// `rectool export` makes it from there on; recordings are all those named,
// kept or left out.
[[nodiscard]] std::optional<WalkPlan> planFieldExport(RecordingSet set,
                                                      std::vector<std::string> recordings,
                                                      std::vector<std::int32_t> channels,
                                                      const FieldExport& request,
                                                      const WindowTexts& window, bool salvage,
                                                      bool progress, ExportReport& report);

// Runs a plan; returns the exit status: 0, 1 after a failure, 2 after
// damage, bytes after the last block or recordings left out.
[[nodiscard]] int runExportPlan(ExportPlan& plan, ExportReport& report);
[[nodiscard]] int runWalkPlan(WalkPlan& plan, ExportReport& report);

}  // namespace rectool
