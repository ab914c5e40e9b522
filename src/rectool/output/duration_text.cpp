/*
 * Splits a count of milliseconds into days and a clock time, with a minus sign in front when it is
 * negative.
 */
#include "rectool/output/duration_text.h"

#include <cstdio>

#include "rec2txt/format.h"

namespace rectool {

std::string durationText(std::int64_t ms) {
    const bool negative = ms < 0;
    // Negated as unsigned, since the lowest int64 has no positive counterpart.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    const std::uint64_t days = magnitude / rec2txt::kMsPerDay;
    const auto rest = static_cast<unsigned>(magnitude % rec2txt::kMsPerDay);
    // A rest of 7384005 gives 2 hours, 7384005 / 60000 = 123 and so 3 minutes, 7384 % 60 = 4
    // seconds and 5 ms: 02:03:04.005.
    const unsigned hour = rest / 3600000;
    const unsigned minute = rest / 60000 % 60;
    const unsigned second = rest / 1000 % 60;
    const unsigned milli = rest % 1000;
    char text[64];
    if (days > 0) {
        std::snprintf(text, sizeof text, "%s%llu d %02u:%02u:%02u.%03u", negative ? "-" : "",
                      static_cast<unsigned long long>(days), hour, minute, second, milli);
    } else {
        std::snprintf(text, sizeof text, "%s%02u:%02u:%02u.%03u", negative ? "-" : "", hour, minute,
                      second, milli);
    }
    return text;
}

}  // namespace rectool
