/*
 * Converts between milliseconds since 1970 in UTC and calendar text without the C library's time
 * functions, so the time zone of the machine has no effect. An instant is split by floor division
 * into a day number and the milliseconds of that day; the day number goes through the civil date
 * functions and the rest through the clock. Parsing goes the other way with a position that moves
 * over the text, and accepts a text only when all of it has been used.
 */
#include "rectool/iso_time.h"

#include <cstdio>

namespace rectool {

namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// Rounds down where '/' rounds toward zero. The instant -1 must fall on day -1, not day 0, so that
// what is left of the day is never negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 to a proleptic Gregorian date, and back.
CivilDate civilFromDays(std::int64_t days) {
    // Counts from 0000-03-01 instead. With years that start in March the leap day comes last and
    // shifts no other month. Day 0 becomes 719468, which is era 4 (400 years, or 146097 days,
    // each) and day 135080 of it.
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives a year from 0 to 399.
    // For day 135080: (135080 - 92 + 3) / 365 = 369.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0. Every five of them from March on take 153 days, so (153 * mp
    // + 2) / 5 is the days before month mp: 0, 31, 61 and so on. Day of year 306 gives mp 10 and
    // day 1, hence January 1.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March year, so they belong to the next calendar year: 369 +
    // 1600 + 1 = 1970.
    const std::int64_t year = std::int64_t{yearOfEra} + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The same March year as in civilFromDays: January and February count to the year before.
    // 2024-02-29 becomes year 2023, day of year 337 + 28 = 365, its last. Month and day must
    // already be valid.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool leapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, as it indexes the table; parseTimeText checks it first.
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

struct Clock {
    unsigned hour, minute, second, milli;
};

Clock clockOf(std::int64_t msOfDay) {
    // Takes 0 to 86399999, which fits in 32 bits. 36007000 gives 10:00:07.000.
    const auto ms = static_cast<unsigned>(msOfDay);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

std::string dateText(const CivilDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year),
                  date.month, date.day);
    return text;
}

}  // namespace

UnixMs dayStart(UnixMs t) {
    return floorDiv(t, kMsPerDay) * kMsPerDay;
}

std::string isoDate(UnixMs t) {
    return dateText(civilFromDays(floorDiv(t, kMsPerDay)));
}

std::string isoTime(UnixMs t) {
    const Clock clock = clockOf(t - dayStart(t));
    char text[32];
    std::snprintf(text, sizeof text, "T%02u:%02u:%02u.%03uZ", clock.hour, clock.minute,
                  clock.second, clock.milli);
    return isoDate(t) + text;
}

UtcFields utcFields(UnixMs t) {
    const std::int64_t days = floorDiv(t, kMsPerDay);
    const std::int64_t year = civilFromDays(days).year;
    // Days since January 1 of the same year, plus one so that January 1 is day 1 and December 31
    // of a leap year day 366.
    const auto dayOfYear = static_cast<unsigned>(days - daysFromCivil(year, 1, 1) + 1);
    const Clock clock = clockOf(t - days * kMsPerDay);
    return {year, dayOfYear, clock.hour, clock.minute, clock.second, clock.milli};
}

std::string durationText(std::int64_t ms) {
    const bool negative = ms < 0;
    // Negated as unsigned, since the most negative 64-bit value has no positive counterpart. -1500
    // gives "-00:00:01.500".
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    const std::uint64_t days = magnitude / kMsPerDay;
    const Clock clock = clockOf(static_cast<std::int64_t>(magnitude % kMsPerDay));
    char text[64];
    if (days > 0) {
        std::snprintf(text, sizeof text, "%s%llu d %02u:%02u:%02u.%03u", negative ? "-" : "",
                      static_cast<unsigned long long>(days), clock.hour, clock.minute, clock.second,
                      clock.milli);
    } else {
        std::snprintf(text, sizeof text, "%s%02u:%02u:%02u.%03u", negative ? "-" : "", clock.hour,
                      clock.minute, clock.second, clock.milli);
    }
    return text;
}

namespace {

// Reads exactly `digits` decimal digits at text[at].
std::optional<unsigned> fixedDigits(std::string_view text, std::size_t& at, std::size_t digits) {
    // The position moves only when all the digits are there; on failure it stays where it was.
    if (text.size() < at + digits) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    at += digits;
    return value;
}

// Steps over c only if it is next, so it serves for required characters and, with the result
// ignored, for optional ones.
bool expect(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// "HH:MM[:SS[.f{1,3}]]", up to the end of text or a "Z".
std::optional<std::int64_t> parseClock(std::string_view text, std::size_t& at) {
    // Leaves whatever follows the clock to the caller. Hour 24 and second 60 are refused.
    const auto hour = fixedDigits(text, at, 2);
    if (!hour || *hour > 23 || !expect(text, at, ':')) {
        return std::nullopt;
    }
    const auto minute = fixedDigits(text, at, 2);
    if (!minute || *minute > 59) {
        return std::nullopt;
    }
    unsigned second = 0;
    unsigned milli = 0;
    if (expect(text, at, ':')) {
        const auto s = fixedDigits(text, at, 2);
        if (!s || *s > 59) {
            return std::nullopt;
        }
        second = *s;
        if (expect(text, at, '.')) {
            std::size_t digits = 0;
            // The first digit counts hundreds of milliseconds, the next tens, then ones: ".25"
            // gives 200 + 50. A point without digits is refused.
            unsigned scale = 100;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                if (++digits > 3) {
                    return std::nullopt;
                }
                milli += static_cast<unsigned>(text[at++] - '0') * scale;
                scale /= 10;
            }
            if (digits == 0) {
                return std::nullopt;
            }
        }
    }
    return ((std::int64_t{*hour} * 60 + *minute) * 60 + second) * 1000 + milli;
}

}  // namespace

std::optional<TimeText> parseTimeText(std::string_view text) {
    std::size_t at = 0;
    TimeText result;
    // A colon at the third place tells a time of day from a date, which has a digit there. This
    // form takes no "Z".
    if (text.size() > 2 && text[2] == ':') {
        result.ofDay = parseClock(text, at);
        if (!result.ofDay || at != text.size()) {
            return std::nullopt;
        }
        return result;
    }
    const auto year = fixedDigits(text, at, 4);
    if (!year || !expect(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = fixedDigits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !expect(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = fixedDigits(text, at, 2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    if (!expect(text, at, 'T') && !expect(text, at, ' ')) {
        return std::nullopt;
    }
    const auto clock = parseClock(text, at);
    if (!clock) {
        return std::nullopt;
    }
    // The "Z" may be missing; anything else left over, such as an offset "+01:00", fails the check
    // below.
    expect(text, at, 'Z');
    if (at != text.size()) {
        return std::nullopt;
    }
    result.instant = daysFromCivil(*year, *month, *day) * kMsPerDay + *clock;
    return result;
}

}  // namespace rectool
