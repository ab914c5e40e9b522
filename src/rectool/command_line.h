#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
};

struct ViewOptions {
    std::vector<std::string> files;  // several: one timeline
    std::string output;
    bool salvage = false;          // with several: leave out the recordings that cannot be read
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // that decode the samples; 0: as many as the machine has
};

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
    // The options given on the command line, by their long names, for
    // those that one format takes and another refuses.
    std::vector<std::string> given;

    [[nodiscard]] bool wasGiven(const std::string& name) const;
};

// What to do: a subcommand, or an exit status after --help, --version or a
// refused command line (whose message is already printed).
using Command = std::variant<InfoOptions, ViewOptions, ExportOptions, int>;

[[nodiscard]] Command parseCommandLine(int argc, char** argv);

}  // namespace rectool
