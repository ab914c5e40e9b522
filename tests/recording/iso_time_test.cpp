// ISO times made by stepping are those formatIsoTime writes for each
// instant: across seconds, minutes, hours, days, months, leap days and
// years, before 1970 and far from it, for steps of every sample rate and
// beyond a minute.

#include "rec2txt/iso_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr rec2txt::UnixMs kDay = 86'400'000;

struct Start {
    const char* name;
    rec2txt::UnixMs at;
};

// Instants shortly before the rollovers.
constexpr Start kStarts[] = {
    {"1970", 0},
    {"before 1970", -7 * kDay - 1},
    {"a minute's end", 1'796'083'200'000 + 59'000 + 7},
    {"an hour's end", 1'796'083'200'000 + 3'599'000},
    {"a day's end", 1'796'083'200'000 - 20'003},
    {"the end of February of a leap year", 951'782'400'000 + kDay - 30'001},
    {"a year's end", 1'798'761'600'000 - 61'000},
    {"year 10000", 253'402'300'799'000 - 50'000},
    {"year -1", -62'198'755'200'000 - 3},
};

constexpr std::int64_t kSteps[] = {
    1,   2,   4,    5,    8,    10,     20,     40,     50,        100,  125,          200,
    250, 500, 1000, 1250, 3000, 59'999, 60'000, 61'001, 3'600'000, kDay, 7 * kDay + 13};

TEST(IsoTimeSteps, GiveTheTextOfEachInstant) {
    for (const Start& start : kStarts) {
        for (const std::int64_t step : kSteps) {
            rec2txt::IsoTimeSteps steps(start.at, step);
            for (std::int64_t k = 0; k < 2500; ++k) {
                const rec2txt::UnixMs t = start.at + k * step;
                ASSERT_EQ(steps.instant(), t);
                ASSERT_EQ(std::string(steps.data(), steps.size()), rec2txt::isoTime(t))
                    << start.name << ", step " << step << " ms, instant " << k;
                steps.next();
            }
        }
    }
}

}  // namespace
