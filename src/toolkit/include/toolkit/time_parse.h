#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "rec2txt/timeline.h"

// The time texts that every tool takes for the bounds of a window, read
// the same way everywhere:
// - a date and time, "YYYY-MM-DDTHH:MM[:SS[.fff]]" (a space may stand for
//   the T), with "Z" or a UTC offset "+HH:MM", "+HHMM" or "+HH" (or "-"),
//   UTC without one; the date may be a day of the year, "YYYY-DDD"; a date
//   alone is its midnight, UTC;
// - seconds since 1970-01-01 UTC, "@1796119200" or "@1796119200.5";
// - a time of day, "HH:MM[:SS[.fff]]", which the caller places on a day.
// Fractions beyond milliseconds are refused rather than rounded.

namespace toolkit {

struct TimeText {
    std::optional<rec2txt::UnixMs> instant;  // a date and time, or epoch seconds
    std::optional<std::int64_t> ofDay;       // ms since midnight
};

[[nodiscard]] std::optional<TimeText> parseTimeText(std::string_view text);

// What a refused text should have looked like, for messages.
inline constexpr const char* kTimeTextForms =
    "a UTC date-time (2026-12-01T10:00:07.250Z, or with an offset such as +01:00; "
    "2026-335T10:00:07 by day of the year), epoch seconds (@1796119200.5) or a time of day "
    "(10:00:07.250)";

}  // namespace toolkit
