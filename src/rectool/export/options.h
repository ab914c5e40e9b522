#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The options of `rectool export` as given, which the export's plan is made
// of, and the choices they name.

namespace rectool {

enum class ExportFormat : std::uint8_t { csv, tsv, txt, mseed, sac };
enum class RecordEncoding : std::uint8_t { steim2, steim1, int16, int32 };
enum class TimeColumn : std::uint8_t { iso, seconds, epoch, none };
enum class GapMode : std::uint8_t { mark, split, fill };

struct ExportOptions {
    std::vector<std::string> files;
    std::string channels = "all";
    std::optional<std::string> start;
    std::optional<std::string> end;
    ExportFormat format = ExportFormat::csv;
    TimeColumn time = TimeColumn::iso;
    GapMode gaps = GapMode::mark;
    std::optional<std::string> output;
    std::optional<std::string> outputPattern;
    std::string heading;
    std::optional<std::int32_t> fillValue;  // --gaps fill: the cells' value; unset: empty
    bool salvage = false;
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // 0: as many as the machine has
    // The field's formats.
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int64_t recordLength = 4096;
    std::optional<std::string> network;
    std::optional<std::string> station;
    std::optional<std::string> location;
    std::optional<std::string> channelCodes;
    std::optional<std::string> stationFile;
    // The options given on the command line, by their long names, for
    // those that one format takes and another refuses.
    std::vector<std::string> given;

    [[nodiscard]] bool wasGiven(const std::string& name) const;
};

}  // namespace rectool
