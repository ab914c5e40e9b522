/*
 * Turns a time text into either an instant in UTC milliseconds or a bare time of day.
 * parseTimeText picks the form from the first characters, then hands the text to small parsers
 * that share one cursor, at, each taking up where the last one stopped. A parser returns nullopt
 * for input it refuses, and the caller gives up at once. Since the parsers stop at the end of
 * their own part, parseTimeText and parseEpoch compare the cursor with the text size to refuse
 * trailing characters.
 */
#include "toolkit/time_parse.h"

#include "rec2txt/iso_time.h"

namespace toolkit {

namespace {

using rec2txt::UnixMs;

// Reads exactly `digits` decimal digits at text[at].
std::optional<unsigned> fixedDigits(std::string_view text, std::size_t& at, std::size_t digits) {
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
    // The cursor moves only on success, so a refused field leaves it at the field's start.
    at += digits;
    return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

bool isDigit(std::string_view text, std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// ".f{1,3}" after seconds, as milliseconds; nothing there is 0.
std::optional<unsigned> fraction(std::string_view text, std::size_t& at) {
    if (!expect(text, at, '.')) {
        return 0U;
    }
    unsigned milli = 0;
    unsigned scale = 100;
    std::size_t digits = 0;
    while (isDigit(text, at)) {
        // A fourth digit is refused, not rounded or cut off.
        if (++digits > 3) {
            return std::nullopt;
        }
        // Each digit weighs a tenth of the one before: ".5" gives 500 and ".05" gives 0 + 50.
        milli += static_cast<unsigned>(text[at++] - '0') * scale;
        scale /= 10;
    }
    // A point with no digit after it is an error, unlike a missing point.
    return digits == 0 ? std::nullopt : std::optional<unsigned>(milli);
}

// "HH:MM[:SS[.f{1,3}]]".
std::optional<std::int64_t> parseClock(std::string_view text, std::size_t& at) {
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
        const auto f = s ? fraction(text, at) : std::nullopt;
        if (!s || *s > 59 || !f) {
            return std::nullopt;
        }
        second = *s;
        milli = *f;
    }
    // "10:00:01.5" gives ((10 * 60 + 0) * 60 + 1) * 1000 + 500 = 36001500. The 64-bit hour makes
    // the whole sum signed, as parseTimeText subtracts from it.
    return ((std::int64_t{*hour} * 60 + *minute) * 60 + second) * 1000 + milli;
}

// Nothing or "Z" (UTC), or "+HH[:MM]", "+HHMM", "-..." as ms east of UTC.
std::optional<std::int64_t> parseOffset(std::string_view text, std::size_t& at) {
    if (at == text.size() || expect(text, at, 'Z')) {
        return 0;
    }
    const char sign = text[at];
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    ++at;
    const auto hours = fixedDigits(text, at, 2);
    if (!hours || *hours > 23) {
        return std::nullopt;
    }
    unsigned minutes = 0;
    if (at < text.size()) {
        const bool colon = expect(text, at, ':');
        const auto m = fixedDigits(text, at, 2);
        // Minutes without a colon must end the text; after a colon, the caller makes that check.
        if (!m || *m > 59 || (!colon && at != text.size())) {
            return std::nullopt;
        }
        minutes = *m;
    }
    // "+0530" gives (5 * 60 + 30) * 60000 = 19800000.
    const std::int64_t ms = (std::int64_t{*hours} * 60 + minutes) * 60000;
    return sign == '+' ? ms : -ms;
}

// "YYYY-MM-DD" or "YYYY-DDD", as the ms of its midnight.
std::optional<UnixMs> parseDate(std::string_view text, std::size_t& at) {
    const auto year = fixedDigits(text, at, 4);
    if (!year || !expect(text, at, '-')) {
        return std::nullopt;
    }
    // The length of the digit run tells the two forms apart: three digits are a day of the year,
    // and any other length has to pass as a month.
    std::size_t digits = 0;
    while (isDigit(text, at + digits)) {
        ++digits;
    }
    if (digits == 3) {
        const auto dayOfYear = fixedDigits(text, at, 3);
        if (!dayOfYear || *dayOfYear < 1 ||
            *dayOfYear > (rec2txt::isLeapYear(*year) ? 366U : 365U)) {
            return std::nullopt;
        }
        // "2024-060" is 1 January plus 59 days, 29 February. The check for at least 1 keeps the
        // unsigned subtraction from wrapping.
        return rec2txt::unixMsOf(*year, 1, 1, 0) +
               std::int64_t{*dayOfYear - 1} * rec2txt::kMsPerDay;
    }
    const auto month = fixedDigits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !expect(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = fixedDigits(text, at, 2);
    if (!day || *day < 1 || *day > rec2txt::daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    return rec2txt::unixMsOf(*year, *month, *day, 0);
}

// "@SECONDS[.f{1,3}]", at most 12 digits of seconds.
std::optional<UnixMs> parseEpoch(std::string_view text) {
    std::size_t at = 1;
    std::int64_t seconds = 0;
    std::size_t digits = 0;
    while (isDigit(text, at)) {
        // Twelve digits times 1000 stay near 10^15, far inside 64 bits.
        if (++digits > 12) {
            return std::nullopt;
        }
        seconds = seconds * 10 + (text[at++] - '0');
    }
    // Without a digit after the '@' there is no time, so "@", "@.5" and "@-5" are refused.
    const auto milli = digits > 0 ? fraction(text, at) : std::nullopt;
    if (!milli || at != text.size()) {
        return std::nullopt;
    }
    return seconds * 1000 + *milli;
}

}  // namespace

std::optional<TimeText> parseTimeText(std::string_view text) {
    TimeText result;
    if (!text.empty() && text[0] == '@') {
        result.instant = parseEpoch(text);
        return result.instant ? std::optional<TimeText>(result) : std::nullopt;
    }
    std::size_t at = 0;
    // A date has four digits first, so a colon at index 2 can only mean a clock. No offset is read
    // here: "10:00Z" is refused.
    if (text.size() > 2 && text[2] == ':') {
        result.ofDay = parseClock(text, at);
        if (!result.ofDay || at != text.size()) {
            return std::nullopt;
        }
        return result;
    }
    const auto date = parseDate(text, at);
    if (date && at == text.size()) {
        result.instant = *date;  // a date alone: its midnight, UTC
        return result;
    }
    if (!date || !(expect(text, at, 'T') || expect(text, at, ' '))) {
        return std::nullopt;
    }
    const auto clock = parseClock(text, at);
    const auto offset = clock ? parseOffset(text, at) : std::nullopt;
    if (!offset || at != text.size()) {
        return std::nullopt;
    }
    // The offset counts east of UTC, so it is taken away: 10:00+02:00 is 08:00 UTC.
    result.instant = *date + *clock - *offset;
    return result;
}

}  // namespace toolkit
