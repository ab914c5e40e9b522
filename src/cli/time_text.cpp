#include "cli/time_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "cli/number_scan.h"

namespace {

constexpr std::size_t kWorkingCopySize = 250;  // 249 characters and the terminator
constexpr int kMostFields = 3;

constexpr const char* kInvalid = "Invalid Time String";
constexpr const char* kNoHours = "Invalid Time String -- Could not get hours";
constexpr const char* kNoMinutes = "Invalid Time String -- Could not get minutes";
constexpr const char* kNoSeconds = "Invalid Time String -- Could not get seconds";

std::optional<std::int64_t> refuse(const char* message) {
    std::puts(message);
    return std::nullopt;
}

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
// the fraction of the seconds. Values that leave 32 bits get the message of
// the field that drove them there.
std::optional<std::int64_t> combine(std::int32_t hours, std::int32_t minutes, float seconds) {
    if (!fitsInt32(static_cast<long double>(seconds))) {
        return refuse(kNoSeconds);
    }
    const long double carried =
        static_cast<long double>(minutes) + static_cast<long double>(seconds) / 60.0L;
    if (!fitsInt32(carried)) {
        return refuse(kNoMinutes);
    }
    const auto m1 = static_cast<std::int32_t>(carried);
    const auto k = static_cast<std::int32_t>(seconds);
    const auto s1 = static_cast<float>(static_cast<long double>(seconds) -
                                       static_cast<long double>(60 * (k / 60)));
    const std::int64_t h1 = std::int64_t{hours} + m1 / 60;
    const std::int32_t m2 = m1 % 60;
    const std::int64_t whole = h1 * 3600 + std::int64_t{m2} * 60;
    if (!fitsInt32(h1) || !fitsInt32(whole)) {
        // Hours of 0 (or none given) leave the minutes to blame.
        return refuse(hours != 0 ? kNoHours : kNoMinutes);
    }
    return static_cast<std::int64_t>((static_cast<long double>(whole) + s1) * 1000.0L);
}

}  // namespace

std::optional<std::int64_t> convertTime(const char* text) {
    if (std::strlen(text) >= kWorkingCopySize) {
        return refuse(kInvalid);
    }
    char working[kWorkingCopySize];
    std::strcpy(working, text);

    const char* fields[kMostFields] = {};
    int fieldCount = 0;
    for (char* field = std::strtok(working, ":"); field != nullptr;
         field = std::strtok(nullptr, ":")) {
        if (fieldCount < kMostFields) {
            fields[fieldCount] = field;
        }
        ++fieldCount;
    }
    if (fieldCount == 0 || fieldCount > kMostFields) {
        return refuse(kInvalid);
    }

    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    float seconds = 0.0F;
    int next = 0;
    if (fieldCount == 3 && scanInt32(fields[next++], hours) != ScanResult::ok) {
        return refuse(kNoHours);
    }
    if (fieldCount >= 2 && scanInt32(fields[next++], minutes) != ScanResult::ok) {
        return refuse(kNoMinutes);
    }
    if (scanFloat(fields[next], seconds) != ScanResult::ok) {
        return refuse(kNoSeconds);
    }
    return combine(hours, minutes, seconds);
}

void timeTick2String(TimeTick tick, std::span<char> text) {
    const auto hours = static_cast<unsigned>(tick / 3600000U);
    const auto minutes = static_cast<unsigned>((tick % 3600000U) / 60000U);
    const auto secs = static_cast<unsigned>((tick % 60000U) / 1000U);
    const auto millis = static_cast<unsigned>(tick % 1000U);
    std::snprintf(text.data(), text.size(), "%u:%02u:%02u.%03u", hours, minutes, secs, millis);
}

void makeTimeStr(std::int32_t seconds, std::span<char> text) {
    const std::time_t when = seconds;
    const std::tm* utc = std::gmtime(&when);
    if (utc == nullptr) {
        std::snprintf(text.data(), text.size(), "--/--/-- --:--:--");
        return;
    }
    std::snprintf(text.data(), text.size(), "%02d/%02d/%02d %02d:%02d:%02d", utc->tm_mon + 1,
                  utc->tm_mday, utc->tm_year % 100, utc->tm_hour, utc->tm_min, utc->tm_sec);
}
