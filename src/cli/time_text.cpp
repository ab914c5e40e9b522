/*
 * Converts between time texts and numbers: convertTime leaves the parsing to the library and
 * prints a message for a refused text, while the two writers format into the caller's buffer.
 * There snprintf cuts a text that is too long for the span.
 */
#include "cli/time_text.h"

#include <cstdio>
#include <ctime>

#include "rec2txt/converter/time_text.h"

namespace {

const char* messageOf(rec2txt::TimeTextProblem problem) {
    switch (problem) {
        case rec2txt::TimeTextProblem::noHours:
            return "Invalid Time String -- Could not get hours";
        case rec2txt::TimeTextProblem::noMinutes:
            return "Invalid Time String -- Could not get minutes";
        case rec2txt::TimeTextProblem::noSeconds:
            return "Invalid Time String -- Could not get seconds";
        default:
            return "Invalid Time String";
    }
}

}  // namespace

std::optional<std::int64_t> convertTime(const char* text) {
    const rec2txt::TimeTextValue value = rec2txt::readTimeText(text);
    if (value.problem != rec2txt::TimeTextProblem::none) {
        std::puts(messageOf(value.problem));
        return std::nullopt;
    }
    return value.ms;
}

void timeTick2String(TimeTick tick, std::span<char> text) {
    // 3723004 gives "1:02:03.004". Hours do not wrap at 24: the largest tick gives
    // "1193:02:47.295", which with its closing zero fills 15 bytes.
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
    // tm_mon counts from 0 and tm_year from 1900, so 0 seconds gives "01/01/70 00:00:00" and -1
    // gives "12/31/69 23:59:59".
    std::snprintf(text.data(), text.size(), "%02d/%02d/%02d %02d:%02d:%02d", utc->tm_mon + 1,
                  utc->tm_mday, utc->tm_year % 100, utc->tm_hour, utc->tm_min, utc->tm_sec);
}
