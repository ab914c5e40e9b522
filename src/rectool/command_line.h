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
    unsigned threads = 0;  // 0: as many as the machine has
};

struct ViewOptions {
    std::string file;
    std::string output;
    unsigned threads = 0;  // that decode the samples; 0: as many as the machine has
};

enum class ExportFormat : std::uint8_t { csv, tsv, txt };
enum class TimeColumn : std::uint8_t { iso, seconds, none };
enum class GapMode : std::uint8_t { mark, split };

struct ExportOptions {
    std::string file;
    std::string channels = "all";
    std::optional<std::string> start;
    std::optional<std::string> end;
    ExportFormat format = ExportFormat::csv;
    TimeColumn time = TimeColumn::iso;
    GapMode gaps = GapMode::mark;
    std::optional<std::string> output;
    std::optional<std::string> outputPattern;
    std::string heading;
    bool salvage = false;
    std::optional<bool> progress;  // unset: when standard error is a terminal
    unsigned threads = 0;          // 0: as many as the machine has
};

// What to do: a subcommand, or an exit status after --help, --version or a
// refused command line (whose message is already printed).
using Command = std::variant<InfoOptions, ViewOptions, ExportOptions, int>;

[[nodiscard]] Command parseCommandLine(int argc, char** argv);

}  // namespace rectool
