/*
 * Turns the texts of --start and --end into a window, in two stages because a time of day means
 * nothing until the recording's first day is known. readWindowTexts() parses them and can judge
 * only windows that need no such day. Once the first block's time is at hand, resolveWindow()
 * gives full times, or resolveTickWindow() gives ticks within that one day.
 */
#include "rectool/timeline/window.h"

#include <cstdio>
#include <tuple>

#include "rec2txt/iso_time.h"

namespace rectool {

namespace {

using rec2txt::UnixMs;

// The outer optional is empty for a text that was refused, the inner one for an option that was
// not given.
std::optional<std::optional<toolkit::TimeText>> readOption(const char* name,
                                                           const std::optional<std::string>& text) {
    if (!text) {
        return std::optional<toolkit::TimeText>();
    }
    auto parsed = toolkit::parseTimeText(*text);
    if (!parsed) {
        std::fprintf(stderr, "rectool: %s %s: %s\n", name, text->empty() ? "''" : text->c_str(),
                     toolkit::timeTextRefusal(*text).c_str());
        return std::nullopt;
    }
    return std::optional<toolkit::TimeText>(*parsed);
}

bool endAfterStart(const rec2txt::TimeWindow& window) {
    if (window.start && window.end && *window.end <= *window.start) {
        std::fprintf(stderr, "rectool: the end %s is not after the start %s\n",
                     rec2txt::isoTime(*window.end).c_str(),
                     rec2txt::isoTime(*window.start).c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<WindowTexts> readWindowTexts(const std::optional<std::string>& start,
                                           const std::optional<std::string>& end) {
    // Both options are read before either result is tested, so that two bad texts get two
    // messages.
    const auto from = readOption("--start", start);
    const auto to = readOption("--end", end);
    if (!from || !to) {
        return std::nullopt;
    }
    WindowTexts texts{*from, *to};
    // Only the check and its message are wanted here. The window is dropped and worked out again
    // by a later call.
    if (!texts.needsFirstDay() && !resolveWindow(texts, std::nullopt)) {
        return std::nullopt;
    }
    return texts;
}

std::optional<rec2txt::TimeWindow> resolveWindow(const WindowTexts& texts,
                                                 std::optional<UnixMs> firstBlockStart) {
    // Without a first day a time of day lies nowhere: before every instant.
    const UnixMs firstDay = firstBlockStart ? rec2txt::dayStart(*firstBlockStart) : INT64_MIN / 2;
    rec2txt::TimeWindow window;
    if (texts.start) {
        window.start =
            texts.start->instant ? *texts.start->instant : firstDay + *texts.start->ofDay;
    }
    if (texts.end) {
        window.end = texts.end->instant ? *texts.end->instant : firstDay + *texts.end->ofDay;
        // From 22:00 to 06:00 gives 79,200,000 and 21,600,000 ms into the first day, so the end
        // moves on by 86,400,000 to 108,000,000. One day is added at most: an end still not after
        // a start instant days later is refused below.
        if (texts.end->ofDay && window.start && *window.end <= *window.start) {
            *window.end += rec2txt::kMsPerDay;
        }
    }
    if (!firstBlockStart && texts.needsFirstDay()) {
        return window;
    }
    return endAfterStart(window) ? std::optional(window) : std::nullopt;
}

std::optional<rec2txt::TickWindow> resolveTickWindow(const WindowTexts& texts,
                                                     std::optional<UnixMs> firstBlockStart) {
    const UnixMs firstDay = rec2txt::dayStart(firstBlockStart.value_or(0));
    rec2txt::TickWindow window;
    for (const auto& [name, text, tick] : {std::tuple{"--start", &texts.start, &window.startTime},
                                           std::tuple{"--end", &texts.end, &window.endTime}}) {
        if (!*text) {
            continue;
        }
        // A time of day rounded up to the next midnight lies on the next day too.
        const UnixMs instant = (*text)->instant.value_or(firstDay + (*text)->ofDay.value_or(0));
        // Valid ticks run from 0 to 86,399,999. An instant before the first day comes out
        // negative.
        const std::int64_t ofDay = instant - firstDay;
        if (ofDay < 0 || ofDay >= rec2txt::kMsPerDay) {
            std::fprintf(stderr,
                         "rectool: %s %s: txt takes a window within the recording's first "
                         "day, %s, as rec2txt does\n",
                         name, rec2txt::isoTime(instant).c_str(),
                         rec2txt::isoDate(firstDay).c_str());
            return std::nullopt;
        }
        *tick = static_cast<rec2txt::TimeTick>(ofDay);
    }
    // No day is added here, so 22:00 to 06:00 is refused, unlike in resolveWindow(). Without
    // --start, the end is held against the default startTime.
    if (texts.end && window.endTime <= window.startTime) {
        std::fputs(
            "rectool: --end is not after --start: txt takes a window within one day, as "
            "rec2txt does\n",
            stderr);
        return std::nullopt;
    }
    return window;
}

}  // namespace rectool
