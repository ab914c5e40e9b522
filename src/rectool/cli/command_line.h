#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rectool/export/options.h"
#include "rectool/page/page_options.h"
#include "rectool/station/station.h"

// The command line of rectool: a subcommand and its options.

namespace rectool {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    bool blocks = false;
    bool noSamples = false;
    bool merge = false;            // one timeline of all the recordings
    bool salvage = false;          // with merge: leave out the recordings that cannot be read
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // 0: as many as the machine has
    StationOptions station;
};

// The minutes of a day plot's line; none: from the span.
enum class LineMinutes : std::int32_t { none = 0, quarter = 15, half = 30, hour = 60 };

struct ViewOptions {
    std::vector<std::string> files;  // several: one timeline
    std::string output;
    std::string channels = "all";
    std::optional<std::string> start;
    std::optional<std::string> end;
    PlotScale scale = PlotScale::robust;
    bool dayPlotOnly = false;  // a page of the day plot alone
    bool noDayPlot = false;    // no day-plot section
    LineMinutes lineMinutes = LineMinutes::none;
    bool noSpectrogram = false;
    bool salvage = false;          // with several: leave out the recordings that cannot be read
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // that decode the samples; 0: as many as the machine has
    StationOptions station;
};

struct StationXmlOptions {
    std::vector<std::string> files;  // one timeline
    std::string output;
    StationOptions station;
    // Without a station file: the station's place.
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
};

struct ArchiveOptions {
    std::string root;
    std::vector<std::string> files;  // several: one timeline
    std::string channels = "all";
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::optional<std::string> layout;  // unset: SDS
    bool replace = false;
    bool salvage = false;
    bool json = false;
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // 0: as many as the machine has
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int64_t recordLength = 4096;
    StationOptions station;
    // Following recordings as they grow.
    bool follow = false;
    std::optional<double> poll;  // seconds between looks; unset: inotify
    double settle = 60;          // seconds a cut block may stay cut
};

// What to do: a subcommand, or an exit status after --help, --version or a
// refused command line (whose message is already printed). A refusal
// points to the help of the command under `name`, as the user typed it.
using Command =
    std::variant<InfoOptions, ViewOptions, ExportOptions, ArchiveOptions, StationXmlOptions, int>;

[[nodiscard]] Command parseCommandLine(int argc, char** argv, std::string_view name = "rectool");

}  // namespace rectool
