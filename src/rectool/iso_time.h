#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rec2txt/timeline.h"

// Instants as text, in UTC: "2026-12-01T10:00:07.000Z".

namespace rectool {

using rec2txt::UnixMs;

inline constexpr std::int64_t kMsPerDay = rec2txt::kMsPerDay;

// The start of the UTC day that holds t.
[[nodiscard]] UnixMs dayStart(UnixMs t);

// The fields of an instant in UTC, as the field's formats store its time.
struct UtcFields {
    std::int64_t year;
    unsigned dayOfYear;  // 1 to 366
    unsigned hour, minute, second, milli;
};
[[nodiscard]] UtcFields utcFields(UnixMs t);

// "YYYY-MM-DDTHH:MM:SS.mmmZ".
[[nodiscard]] std::string isoTime(UnixMs t);
// "YYYY-MM-DD".
[[nodiscard]] std::string isoDate(UnixMs t);
// A length of time as "1 d 02:03:04.005", days only when there are any.
[[nodiscard]] std::string durationText(std::int64_t ms);

// A date-time "YYYY-MM-DDTHH:MM[:SS[.fff]]" with an optional "Z" (UTC only),
// or a time of day "HH:MM[:SS[.fff]]". Fractions beyond milliseconds are
// refused rather than rounded.
struct TimeText {
    std::optional<UnixMs> instant;      // a full date-time
    std::optional<std::int64_t> ofDay;  // ms since midnight
};
[[nodiscard]] std::optional<TimeText> parseTimeText(std::string_view text);

}  // namespace rectool
