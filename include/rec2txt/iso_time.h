#pragma once

#include "rec2txt/export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rec2txt/timeline.h"

// Instants as text, in UTC and the proleptic Gregorian calendar:
// "2026-12-01T10:00:07.000Z".

namespace rec2txt {

// The start of the UTC day that holds t.
[[nodiscard]] REC2TXT_EXPORT UnixMs dayStart(UnixMs t);

// A calendar date and time of day.
struct CivilTime {
    std::int64_t year = 1970;
    unsigned month = 1;      // 1 to 12
    unsigned day = 1;        // 1 to 31
    unsigned dayOfYear = 1;  // 1 to 366
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned milli = 0;
};

[[nodiscard]] REC2TXT_EXPORT CivilTime civilTime(UnixMs t);

// The instant of a date (month 1 to 12, day 1 to 31) and a time of day in ms.
[[nodiscard]] REC2TXT_EXPORT UnixMs unixMsOf(std::int64_t year, unsigned month, unsigned day,
                                             std::int64_t msOfDay);

[[nodiscard]] REC2TXT_EXPORT bool isLeapYear(std::int64_t year);
[[nodiscard]] REC2TXT_EXPORT unsigned daysInMonth(std::int64_t year, unsigned month);

// The longest text formatIsoTime writes, years of up to 11 digits included.
inline constexpr std::size_t kIsoTimeCapacity = 40;

// "YYYY-MM-DDTHH:MM:SS.mmmZ" at out, which holds kIsoTimeCapacity bytes;
// returns its length.
REC2TXT_EXPORT std::size_t formatIsoTime(char* out, UnixMs t);

[[nodiscard]] REC2TXT_EXPORT std::string isoTime(UnixMs t);

// The ISO times of instants one step apart, as formatIsoTime writes them.
// Each is made from the one before by adding the step to its digits and
// carrying, which costs a few additions where formatting an instant costs
// divisions; the first of each day, and any instant after a step of a
// minute or more, is formatted afresh.
class REC2TXT_EXPORT IsoTimeSteps {
  public:
    // stepMs must be at least 1.
    IsoTimeSteps(UnixMs first, std::int64_t stepMs);

    [[nodiscard]] UnixMs instant() const { return t_; }
    // The text of instant(), and kIsoTimeCapacity bytes of room at data(),
    // so that a caller may copy a fixed number of them.
    [[nodiscard]] const char* data() const { return text_; }
    [[nodiscard]] std::size_t size() const { return length_; }

    void next();

  private:
    void formatAfresh();

    UnixMs t_;
    std::int64_t stepMs_;
    bool byDigits_ = false;                // a step below a minute
    std::array<char, 5> stepDigits_ = {};  // "SS" and "mmm" of the step
    std::size_t timeAt_ = 0;               // where "HH" begins in text_
    char text_[kIsoTimeCapacity] = {};
    std::size_t length_ = 0;
};

// "YYYY-MM-DD".
[[nodiscard]] REC2TXT_EXPORT std::string isoDate(UnixMs t);

}  // namespace rec2txt
