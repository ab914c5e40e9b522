#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rec2txt/timeline.h"

// The time texts that every tool takes for the bounds of a window, read
// the same way everywhere, as the field's tools print them:
// - a date and time, "YYYY-MM-DDTHH[:MM[:SS[.f]]]" (a space or a "t" may
//   stand for the T), with "Z" (or "z") or a UTC offset "+HH:MM", "+HHMM"
//   or "+HH" (or "-"), UTC without one; the date may be a day of the year,
//   "YYYY-DDD"; a date alone is its midnight, UTC;
// - a day of the year and a time in UTC, "YYYY,DDD[,HH[:MM[:SS[.f]]]]" or
//   "YYYY.DDD[.HH[:MM[:SS[.f]]]]";
// - seconds since 1970-01-01 UTC, "@1796119200" or "@1796119200.5";
// - a time of day, "HH:MM[:SS[.f]]", with or without a "Z", which the
//   caller places on a day.
// A fraction has 1 to 9 digits. The text names an exact instant; samples
// lie on whole milliseconds, so one finer than a millisecond is taken as
// the next whole one, which leaves every sample on the side of it that it
// is on: a window [start, end) takes the same samples either way.

namespace toolkit {

struct TimeText {
    std::optional<rec2txt::UnixMs> instant;  // a date and time, or epoch seconds
    std::optional<std::int64_t> ofDay;       // ms since midnight (86400000 at most)
};

[[nodiscard]] std::optional<TimeText> parseTimeText(std::string_view text);

// What a refused text should have looked like, for messages.
inline constexpr const char* kTimeTextForms =
    "a UTC date-time (2026-12-01T10:00:07.250Z, or with an offset such as +01:00; "
    "2026-335T10:00:07 or 2026,335,10:00:07 by day of the year), epoch seconds "
    "(@1796119200.5) or a time of day (10:00:07.250)";

// The forms, one a line, for the end of a command's help.
inline constexpr const char* kTimeTextHelp =
    "TIME is one of:\n"
    "  2026-12-01T10:00:07.250Z   ISO 8601, with Z or an offset such as +01:00, t and z,\n"
    "                             1 to 9 decimals\n"
    "  2026-12-01T10, 2026-12-01  an hour, a date: its start, UTC\n"
    "  2026-335T10:00:07          a day of the year, also 2026,335,10:00:07.0000 or\n"
    "                             2026.335.10:00:07, UTC\n"
    "  @1796119207.25             seconds since 1970-01-01 UTC\n"
    "  10:00:07.250, 10:00:07Z    a time of day on the first day of the (first) recording";

// Why a text is refused, after "--start TEXT: " or "start 'TEXT': ": the
// forms it should have had, or for a number alone the epoch form.
[[nodiscard]] std::string timeTextRefusal(std::string_view text);

}  // namespace toolkit
