#pragma once

#include <optional>
#include <string>

#include "rec2txt/converter/tick_window.h"
#include "rec2txt/timeline.h"
#include "toolkit/time_parse.h"

namespace rectool {

// --start and --end of an export or a page as given: instants, or times
// of day that lie on the recording's first day once it is known.
struct WindowTexts {
    std::optional<toolkit::TimeText> start;
    std::optional<toolkit::TimeText> end;

    [[nodiscard]] bool needsFirstDay() const {
        return (start && start->ofDay) || (end && end->ofDay);
    }
};

// Nothing, after a message on standard error, for a text of neither form,
// or for two instants whose end is not after the start.
[[nodiscard]] std::optional<WindowTexts> readWindowTexts(const std::optional<std::string>& start,
                                                         const std::optional<std::string>& end);

// The window on full times, a time of day on the UTC day of firstBlockStart
// (none: a recording without blocks, whose window is then empty), an end
// time of day at or before the start meaning the next day. Nothing, after
// a message, for an end that is not after the start.
[[nodiscard]] std::optional<rec2txt::TimeWindow> resolveWindow(
    const WindowTexts& texts, std::optional<rec2txt::UnixMs> firstBlockStart);

// The same texts for txt, as ticks of the recording's first day for the
// converter's window rules: a time of day is its tick, an instant must lie
// on that day. Nothing, after a message, for a window the converter cannot
// take: an instant on another day, or an end not after the start.
[[nodiscard]] std::optional<rec2txt::TickWindow> resolveTickWindow(
    const WindowTexts& texts, std::optional<rec2txt::UnixMs> firstBlockStart);

}  // namespace rectool
