#pragma once

#include <optional>
#include <string>

#include "rec2txt/recording.h"
#include "rec2txt/converter/tick_window.h"
#include "rec2txt/timeline.h"

namespace rectool {

// --start and --end of a csv or tsv export on full times: ISO 8601 UTC
// date-times, or times of day on the recording's first day, an end at or
// before the start then meaning the next day. Nothing, after a message on
// standard error, for a text that is neither or an end not after the start.
[[nodiscard]] std::optional<rec2txt::TimeWindow> resolveWindow(
    const rec2txt::Recording& recording, const std::optional<std::string>& start,
    const std::optional<std::string>& end);

// The same for txt: the converter's time texts on block ticks, with its
// refusals.
[[nodiscard]] std::optional<rec2txt::TickWindow> resolveTickWindow(
    const std::optional<std::string>& start, const std::optional<std::string>& end);

}  // namespace rectool
