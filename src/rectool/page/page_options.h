#pragma once

#include <cstdint>
#include <string>

#include "rectool/model/page_collector.h"

// What a page shows besides the recording: how its plots are scaled,
// whether it has a day plot and spectrograms, and the command that made
// it, for the command of a page of a window.

namespace rectool {

enum class PlotScale : std::uint8_t { full, robust };

// Pages of this span or longer have a day-plot section.
inline constexpr std::int64_t kDayPlotFromMs = 6 * 3600 * 1000;

struct PageOptions {
    PlotScale scale = PlotScale::robust;
    bool dayPlot = true;           // the day-plot section, where the span is long enough
    std::int32_t lineMinutes = 0;  // of a day plot's line: 15, 30 or 60; 0 from the span
    bool spectrogram = true;       // asked for, where the span is long enough
    bool window = false;           // the page is of a window of the recordings
    // The command of this page without its window and output, "rectool
    // view 'a.rec' --channels 1,3", to which the page adds a window's.
    std::string command;
};

// 60 for spans over 12 hours, 30 from 6 to 12 hours, 15 below.
[[nodiscard]] std::int32_t lineMinutesFor(std::int64_t spanMs);

// The value a plot of a channel is scaled to: its robust range, or all
// of its samples.
[[nodiscard]] ValueRange scaleRange(const ChannelPlot& plot, PlotScale scale);

// "scale: robust, -24 to 31 counts, 0.1 % to 99.9 % of its samples".
[[nodiscard]] std::string scaleText(const ChannelPlot& plot, PlotScale scale);

}  // namespace rectool
