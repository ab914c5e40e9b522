#pragma once

#include <cstdint>
#include <string>

#include "rectool/support/recordings.h"

// Recordings for the tests of rectool's page, 2 channels at 10 samples per
// second in blocks of a minute unless they say otherwise.

// A day from 10:00 on 2025-12-01 to 10:00 on the next day, across
// midnight, with three short gaps: 5 s, 30 s and 120 s.
struct DayGap {
    std::int64_t start;
    std::int64_t ms;
};
inline constexpr DayGap kDayGaps[] = {{kTen + 300 * 60000, 5000},
                                      {kTen + 700 * 60000 + 5000, 30000},
                                      {kTen + 1100 * 60000 + 35000, 120000}};
inline constexpr std::int64_t kDayEnd = kTen + 1440 * 60000 + 155000;
void saveDay(const std::string& path);

// A field recording from 21:00 to past midnight: a 10-minute gap, an
// overlap of 5 s, a damaged block (and the gap it leaves), an alarm on
// channel 2, samples at full scale on channel 1 and a run of status bit 0;
// 247 blocks. The first sample at full scale (32767, the first of three)
// is at kFieldFullScale.
void saveField(const std::string& path);
inline constexpr std::int64_t kFieldFullScale = kDay1 + 21 * 3600000 + (133 * 60 - 5) * 1000;
