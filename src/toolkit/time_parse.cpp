#include "toolkit/time_parse.h"

#include "rec2txt/iso_time.h"

namespace toolkit {

namespace {

using rec2txt::UnixMs;

constexpr std::size_t kMostFractionDigits = 9;

// A text read from left to right.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    [[nodiscard]] bool done() const { return at_ == text_.size(); }
    [[nodiscard]] char peek() const { return done() ? '\0' : text_[at_]; }
    [[nodiscard]] bool digitAt(std::size_t ahead) const {
        return at_ + ahead < text_.size() && text_[at_ + ahead] >= '0' && text_[at_ + ahead] <= '9';
    }
    [[nodiscard]] std::size_t digitsAhead() const {
        std::size_t n = 0;
        while (digitAt(n)) {
            ++n;
        }
        return n;
    }

    // Takes c, or its upper and lower case alike for a letter.
    bool take(char c) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!done() && (text_[at_] == c || text_[at_] == lower)) {
            ++at_;
            return true;
        }
        return false;
    }

    // Exactly `count` decimal digits.
    std::optional<unsigned> digits(std::size_t count) {
        if (digitsAhead() < count) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + static_cast<unsigned>(text_[at_++] - '0');
        }
        return value;
    }

    // Up to 12 decimal digits, at least one.
    std::optional<std::int64_t> number() {
        const std::size_t count = digitsAhead();
        if (count == 0 || count > 12) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + (text_[at_++] - '0');
        }
        return value;
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// ".f" of 1 to 9 digits after seconds, as whole milliseconds rounded up;
// nothing there is 0.
std::optional<std::int64_t> fraction(Cursor& in) {
    if (!in.take('.')) {
        return 0;
    }
    const std::size_t count = in.digitsAhead();
    if (count == 0 || count > kMostFractionDigits) {
        return std::nullopt;
    }
    std::int64_t nanos = *in.digits(count);
    for (std::size_t i = count; i < kMostFractionDigits; ++i) {
        nanos *= 10;
    }
    return (nanos + 999'999) / 1'000'000;
}

// "HH[:MM[:SS[.f]]]" as ms since midnight; minutes too when they must be there.
std::optional<std::int64_t> parseClock(Cursor& in, bool needsMinutes) {
    const auto hour = in.digits(2);
    if (!hour || *hour > 23) {
        return std::nullopt;
    }
    std::int64_t ms = std::int64_t{*hour} * 3'600'000;
    if (!in.take(':')) {
        return needsMinutes ? std::nullopt : std::optional(ms);
    }
    const auto minute = in.digits(2);
    if (!minute || *minute > 59) {
        return std::nullopt;
    }
    ms += std::int64_t{*minute} * 60'000;
    if (!in.take(':')) {
        return ms;
    }
    const auto second = in.digits(2);
    const auto milli = second ? fraction(in) : std::nullopt;
    if (!second || *second > 59 || !milli) {
        return std::nullopt;
    }
    return ms + std::int64_t{*second} * 1000 + *milli;
}

// Nothing or "Z" (UTC), or "+HH[:MM]", "+HHMM", "-..." as ms east of UTC.
std::optional<std::int64_t> parseOffset(Cursor& in) {
    if (in.done() || in.take('Z')) {
        return 0;
    }
    const char sign = in.peek();
    if (!in.take('+') && !in.take('-')) {
        return std::nullopt;
    }
    const auto hours = in.digits(2);
    if (!hours || *hours > 23) {
        return std::nullopt;
    }
    unsigned minutes = 0;
    if (!in.done()) {
        const bool colon = in.take(':');
        const auto m = in.digits(2);
        if (!m || *m > 59 || (!colon && !in.done())) {
            return std::nullopt;
        }
        minutes = *m;
    }
    const std::int64_t ms = (std::int64_t{*hours} * 60 + minutes) * 60'000;
    return sign == '+' ? ms : -ms;
}

// "DDD" of a year, as the ms of its midnight.
std::optional<UnixMs> dayOfYear(Cursor& in, unsigned year) {
    const auto day = in.digits(3);
    if (!day || *day < 1 || *day > (rec2txt::isLeapYear(year) ? 366U : 365U)) {
        return std::nullopt;
    }
    return rec2txt::unixMsOf(year, 1, 1, 0) + std::int64_t{*day - 1} * rec2txt::kMsPerDay;
}

// "MM-DD" or "DDD" after "YYYY-", as the ms of its midnight.
std::optional<UnixMs> parseDate(Cursor& in, unsigned year) {
    if (in.digitsAhead() == 3) {
        return dayOfYear(in, year);
    }
    const auto month = in.digits(2);
    if (!month || *month < 1 || *month > 12 || !in.take('-')) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day || *day < 1 || *day > rec2txt::daysInMonth(year, *month)) {
        return std::nullopt;
    }
    return rec2txt::unixMsOf(year, *month, *day, 0);
}

// "@SECONDS[.f]", at most 12 digits of seconds.
std::optional<UnixMs> parseEpoch(Cursor& in) {
    const auto seconds = in.number();
    const auto milli = seconds ? fraction(in) : std::nullopt;
    if (!milli || !in.done()) {
        return std::nullopt;
    }
    return *seconds * 1000 + *milli;
}

// After "YYYY-": a date alone, or a date, a T, a clock and an offset.
std::optional<UnixMs> parseIsoInstant(Cursor& in, unsigned year) {
    const auto date = parseDate(in, year);
    if (!date || in.done()) {
        return date;
    }
    if (!in.take('T') && !in.take(' ')) {
        return std::nullopt;
    }
    const auto clock = parseClock(in, false);
    const auto offset = clock ? parseOffset(in) : std::nullopt;
    if (!offset || !in.done()) {
        return std::nullopt;
    }
    return *date + *clock - *offset;
}

// After "YYYY," or "YYYY.": "DDD[,HH[:MM[:SS[.f]]]]", the same separator
// before the hour, in UTC.
std::optional<UnixMs> parseDayOfYearInstant(Cursor& in, unsigned year, char separator) {
    const auto day = dayOfYear(in, year);
    if (!day || in.done()) {
        return day;
    }
    const auto clock = in.take(separator) ? parseClock(in, false) : std::nullopt;
    if (!clock || !in.done()) {
        return std::nullopt;
    }
    return *day + *clock;
}

std::optional<UnixMs> parseInstant(Cursor& in) {
    const auto year = in.digits(4);
    if (!year) {
        return std::nullopt;
    }
    if (in.take('-')) {
        return parseIsoInstant(in, *year);
    }
    for (const char separator : {',', '.'}) {
        if (in.take(separator)) {
            return parseDayOfYearInstant(in, *year, separator);
        }
    }
    return std::nullopt;
}

// Digits, with at most one point among them: a number someone meant as a time.
bool isNumberAlone(std::string_view text) {
    bool point = false;
    bool digit = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace

std::optional<TimeText> parseTimeText(std::string_view text) {
    Cursor in(text);
    TimeText result;
    if (in.take('@')) {
        result.instant = parseEpoch(in);
        return result.instant ? std::optional(result) : std::nullopt;
    }
    if (text.size() > 2 && text[2] == ':') {
        result.ofDay = parseClock(in, true);
        in.take('Z');
        return result.ofDay && in.done() ? std::optional(result) : std::nullopt;
    }
    result.instant = parseInstant(in);
    return result.instant ? std::optional(result) : std::nullopt;
}

std::string timeTextRefusal(std::string_view text) {
    if (isNumberAlone(text)) {
        return "a number alone is no time; write @" + std::string(text) +
               " for seconds since 1970-01-01 UTC";
    }
    return std::string("not ") + kTimeTextForms;
}

}  // namespace toolkit
