#pragma once

#include "rec2txt/export.h"

#include <cstdint>

// The time texts of the converter's -s and -e: "s", "m:s" or "h:m:s", whole
// hours and minutes, seconds with a fraction read in single precision (so
// ".010" gives 9 ms), fields not limited to a range and carried into the
// next larger unit. Every tool that takes the converter's windows reads
// them with this.

namespace rec2txt {

enum class TimeTextProblem : std::uint8_t {
    none,
    invalid,    // no field, too many, or a text too long
    noHours,    // the hours field is no number, or drives the value out of range
    noMinutes,  // the same for the minutes
    noSeconds,  // the same for the seconds
};

struct TimeTextValue {
    std::int64_t ms = 0;  // when problem is none; -1 is a real value
    TimeTextProblem problem = TimeTextProblem::none;
};

[[nodiscard]] REC2TXT_EXPORT TimeTextValue readTimeText(const char* text);

// The time tick a value gives as a window's start or end: its low 32 bits.
[[nodiscard]] inline std::uint32_t timeTextTick(std::int64_t ms) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace rec2txt
