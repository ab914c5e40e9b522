#pragma once

#include <string>

#include "rectool/model/page_collector.h"
#include "rectool/output/sink.h"

// A channel's spectrogram under its plot: a canvas the page's script
// paints from the values embedded with it, a log axis of frequency in Hz
// beside it, a colour bar of power in dB under it, and a note that says
// what it shows.

namespace rectool {

// The colours from the lowest power to the highest, evenly spaced.
inline constexpr const char* kSpectrogramColors[] = {"#440154", "#482878", "#3e4989", "#31688e",
                                                     "#26828e", "#1f9e89", "#35b779", "#6ece58",
                                                     "#b5de2b", "#fde725"};

[[nodiscard]] std::string spectrogramPanel(const PagePlots& plots, const ChannelPlot& plot);

// Its values, one byte a cell: 0 where no window lies, else 1 to 255 from
// the colour bar's low end to its high end.
void writeSpectrogramData(const ChannelPlot& plot, Sink& out);

}  // namespace rectool
