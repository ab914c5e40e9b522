// rectool/archive: a station archive of day files. Uses export/mseed, export, report, timeline and
// output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rec2txt/timeline.h"
#include "rectool/export/name_pattern.h"
#include "rectool/output/channel_name.h"

// Where an archive keeps each channel's files: a pattern of the codes and
// the date under the archive's root, by default the field's SDS layout,
// one file per channel and day. A pattern with {hour} keeps one file per
// channel and hour.

namespace rectool {

inline constexpr const char* kSdsLayout =
    "{year}/{network}/{station}/{channel}.{quality}/"
    "{network}.{station}.{location}.{channel}.{quality}.{year}.{doy}";

// Why a code cannot be part of a path (a slash, a dot, NUL, or any
// character but letters, digits, - and _); empty when it can.
[[nodiscard]] std::string codePathProblem(std::string_view what, std::string_view code);

class ArchiveLayout {
  public:
    // Nothing, and why, for an unknown placeholder, a pattern that is not
    // split by day or finer (it needs {year}, {channel}, and {doy} or
    // {month} with {day}), an absolute one, or one with a . or .. folder.
    [[nodiscard]] static std::optional<ArchiveLayout> parse(std::string_view pattern,
                                                            std::string& why);

    // The span one file holds: a day, or an hour with {hour}.
    [[nodiscard]] std::int64_t spanMs() const { return spanMs_; }
    [[nodiscard]] rec2txt::UnixMs spanStart(rec2txt::UnixMs t) const;
    // The file, relative to the root, that holds the span from spanStart.
    [[nodiscard]] std::string path(const TraceCodes& codes, rec2txt::UnixMs spanStart) const;
    // Why these codes cannot name files in this layout (a code that makes
    // a path, a folder whose name they leave empty); empty when they can.
    [[nodiscard]] std::string problem(const TraceCodes& codes) const;

  private:
    explicit ArchiveLayout(NamePattern pattern, std::int64_t spanMs)
        : pattern_(std::move(pattern)), spanMs_(spanMs) {}
    NamePattern pattern_;
    std::int64_t spanMs_;
};

}  // namespace rectool
