/*
 * Reads a time given as seconds, minutes:seconds or hours:minutes:seconds and returns it in
 * milliseconds, or the problem that ruled it out. readTimeText() splits the text and scans the
 * fields from the left, then combine() carries the excess seconds and minutes upward and checks
 * the ranges.
 */
#include "rec2txt/converter/time_text.h"

#include <cstring>
#include <limits>
#include <optional>

#include "rec2txt/converter/number_scan.h"

namespace rec2txt {

namespace {

constexpr std::size_t kWorkingCopySize = 250;  // 249 characters and the terminator
constexpr int kMostFields = 3;

// The value 0 is also a valid time, so only the problem tells a refusal apart.
TimeTextValue refuse(TimeTextProblem problem) {
    return {0, problem};
}

// A NaN fails both comparisons and so does not fit.
bool fitsInt32(long double value) {
    // Truncation toward zero keeps everything strictly between these bounds in range.
    return value > static_cast<long double>(std::numeric_limits<std::int32_t>::min()) - 1.0L &&
           value < static_cast<long double>(std::numeric_limits<std::int32_t>::max()) + 1.0L;
}

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// The carries and the product, in extended precision where the fields meet
// the fraction of the seconds. Values that leave 32 bits are blamed on the
// field that drove them there.
TimeTextValue combine(std::int32_t hours, std::int32_t minutes, float seconds) {
    // Must come before the cast to k below, which is undefined for a value out of range.
    if (!fitsInt32(static_cast<long double>(seconds))) {
        return refuse(TimeTextProblem::noSeconds);
    }
    // Seconds of 60 or more spill into the minutes here, and s1 keeps the rest. For 1:59:90,
    // carried is 60.5, so m1 is 60, h1 is 2, m2 is 0 and s1 is 30, which gives 7230000 ms.
    const long double carried =
        static_cast<long double>(minutes) + static_cast<long double>(seconds) / 60.0L;
    if (!fitsInt32(carried)) {
        return refuse(TimeTextProblem::noMinutes);
    }
    const auto m1 = static_cast<std::int32_t>(carried);
    const auto k = static_cast<std::int32_t>(seconds);
    const auto s1 = static_cast<float>(static_cast<long double>(seconds) -
                                       static_cast<long double>(60 * (k / 60)));
    // Summed in 64 bits, so that the range check below sees the true value and not an overflowed
    // one.
    const std::int64_t h1 = std::int64_t{hours} + m1 / 60;
    const std::int32_t m2 = m1 % 60;
    const std::int64_t whole = h1 * 3600 + std::int64_t{m2} * 60;
    if (!fitsInt32(h1) || !fitsInt32(whole)) {
        // Hours of 0 (or none given) leave the minutes to blame.
        return refuse(hours != 0 ? TimeTextProblem::noHours : TimeTextProblem::noMinutes);
    }
    return {static_cast<std::int64_t>((static_cast<long double>(whole) + s1) * 1000.0L),
            TimeTextProblem::none};
}

}  // namespace

TimeTextValue readTimeText(const char* text) {
    // strtok_r writes into the text it splits, so it works on a copy; the length is checked first
    // because strcpy has no bound.
    if (std::strlen(text) >= kWorkingCopySize) {
        return refuse(TimeTextProblem::invalid);
    }
    char working[kWorkingCopySize];
    std::strcpy(working, text);

    const char* fields[kMostFields] = {};
    int fieldCount = 0;
    char* state = nullptr;
    // strtok_r skips empty fields: "1::30" reads as 1 minute 30 seconds, and a text of colons
    // alone has no fields and is invalid.
    for (char* field = strtok_r(working, ":", &state); field != nullptr;
         field = strtok_r(nullptr, ":", &state)) {
        // Fields past the third are counted but not kept, so the check below can refuse them.
        if (fieldCount < kMostFields) {
            fields[fieldCount] = field;
        }
        ++fieldCount;
    }
    if (fieldCount == 0 || fieldCount > kMostFields) {
        return refuse(TimeTextProblem::invalid);
    }

    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    float seconds = 0.0F;
    int next = 0;
    // next moves on only past a field that is present, so in "1:30" the first field goes to the
    // minutes and the hours stay 0.
    if (fieldCount == 3 && scanInt32(fields[next++], hours) != ScanResult::ok) {
        return refuse(TimeTextProblem::noHours);
    }
    if (fieldCount >= 2 && scanInt32(fields[next++], minutes) != ScanResult::ok) {
        return refuse(TimeTextProblem::noMinutes);
    }
    if (scanFloat(fields[next], seconds) != ScanResult::ok) {
        return refuse(TimeTextProblem::noSeconds);
    }
    return combine(hours, minutes, seconds);
}

}  // namespace rec2txt
