/*
 * Turns millisecond instants since 1970-01-01 into UTC calendar fields and ISO text, and dates
 * back into instants. Conversions go through a day number: floorDiv splits the instant, and
 * dateFromDays and daysFromDate map days to dates and back. IsoTimeSteps keeps the text of one
 * instant and moves it on by a fixed step, changing digits in place where it can and formatting
 * afresh otherwise.
 */
#include "rec2txt/iso_time.h"

#include <algorithm>
#include <cstdio>

namespace rec2txt {

namespace {

// Rounds down where C++ division rounds toward zero, so that instants before 1970 land on the
// right day: floorDiv(-1, 1000) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Date {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a date and back, over the whole 64-bit range of
// days that millisecond instants reach.
Date dateFromDays(std::int64_t days) {
    days += 719468;
    // An era is 400 years of 146097 days, counted from 1 March of year 0, which puts a leap day
    // last in its year. Day 0 becomes 719468: era 4, day 135080.
    const std::int64_t era = floorDiv(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Taking out the leap days passed so far leaves years of 365 days: 134991 / 365 gives year 369
    // of the era.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 of the year gives mp 10, January, which belongs to the
    // next calendar year: 1970.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = std::int64_t{yearOfEra} + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::int64_t daysFromDate(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The month term counts the days from 1 March to the month, 306 for January. The day is only
    // added, so one past the month's end runs into the next month.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

UnixMs dayStart(UnixMs t) {
    return floorDiv(t, kMsPerDay) * kMsPerDay;
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    // The remainder keeps a month out of range inside the table: 13 reads as January.
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[(month - 1) % 12];
}

CivilTime civilTime(UnixMs t) {
    const std::int64_t days = floorDiv(t, kMsPerDay);
    const Date date = dateFromDays(days);
    const auto ms = static_cast<unsigned>(t - days * kMsPerDay);
    CivilTime civil;
    civil.year = date.year;
    civil.month = date.month;
    civil.day = date.day;
    civil.dayOfYear = static_cast<unsigned>(days - daysFromDate(date.year, 1, 1)) + 1;
    civil.hour = ms / 3600000;
    civil.minute = ms / 60000 % 60;
    civil.second = ms / 1000 % 60;
    civil.milli = ms % 1000;
    return civil;
}

UnixMs unixMsOf(std::int64_t year, unsigned month, unsigned day, std::int64_t msOfDay) {
    return daysFromDate(year, month, day) * kMsPerDay + msOfDay;
}

std::size_t formatIsoTime(char* out, UnixMs t) {
    const CivilTime c = civilTime(t);
    const int length = std::snprintf(out, kIsoTimeCapacity, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ",
                                     static_cast<long long>(c.year), c.month, c.day, c.hour,
                                     c.minute, c.second, c.milli);
    return length < 0 ? 0 : static_cast<std::size_t>(length);
}

std::string isoTime(UnixMs t) {
    char text[kIsoTimeCapacity];
    return {text, formatIsoTime(text, t)};
}

IsoTimeSteps::IsoTimeSteps(UnixMs first, std::int64_t stepMs) : t_(first), stepMs_(stepMs) {
    // A step under a minute adds at most 5 to the tens of seconds, so one wrap per digit is
    // enough. 1250 ms becomes 0, 1, 2, 5, 0.
    const bool byDigits = stepMs > 0 && stepMs < 60000;
    stepDigits_ = !byDigits ? std::array<char, 5>{}
                            : std::array<char, 5>{static_cast<char>(stepMs / 10000),
                                                  static_cast<char>(stepMs / 1000 % 10),
                                                  static_cast<char>(stepMs / 100 % 10),
                                                  static_cast<char>(stepMs / 10 % 10),
                                                  static_cast<char>(stepMs % 10)};
    byDigits_ = byDigits;
    formatAfresh();
}

void IsoTimeSteps::formatAfresh() {
    length_ = formatIsoTime(text_, t_);
    // Counted from the end, because a year of more than four digits shifts the time.
    timeAt_ = length_ - 13;  // "HH:MM:SS.mmmZ"
}

namespace {

// Adds add and carry to the digit at, which goes round at base; returns the carry.
char addDigit(char& at, char add, char carry, char base) {
    char digit = static_cast<char>(at - '0' + add + carry);
    const bool over = digit >= base;
    digit = static_cast<char>(digit - (over ? base : 0));
    at = static_cast<char>('0' + digit);
    return over ? 1 : 0;
}

}  // namespace

void IsoTimeSteps::next() {
    t_ += stepMs_;
    if (!byDigits_) {
        formatAfresh();
        return;
    }
    // "HH:MM:SS.mmm": the step's digits, from the last millisecond up.
    char* time = text_ + timeAt_;
    char carry = addDigit(time[11], stepDigits_[4], 0, 10);
    carry = addDigit(time[10], stepDigits_[3], carry, 10);
    carry = addDigit(time[9], stepDigits_[2], carry, 10);
    carry = addDigit(time[7], stepDigits_[1], carry, 10);
    // Tens of seconds wrap at 6: 58.900 plus 1250 ms gives 00.150 and a carry into the minutes.
    carry = addDigit(time[6], stepDigits_[0], carry, 6);
    if (carry == 0) {
        return;
    }
    carry = addDigit(time[4], 0, carry, 10);
    carry = addDigit(time[3], 0, carry, 6);
    if (carry == 0) {
        return;
    }
    carry = addDigit(time[1], 0, carry, 10);
    time[0] = static_cast<char>(time[0] + carry);
    // The hour has run from 23 to 24. The date must change too, so the text is made again from t_,
    // already moved on above.
    if (time[0] == '2' && time[1] == '4') {
        formatAfresh();  // a new day
    }
}

std::string isoDate(UnixMs t) {
    const CivilTime c = civilTime(t);
    char text[kIsoTimeCapacity];
    const int length = std::snprintf(text, sizeof text, "%04lld-%02u-%02u",
                                     static_cast<long long>(c.year), c.month, c.day);
    return {text, length < 0 ? 0 : static_cast<std::size_t>(length)};
}

}  // namespace rec2txt
