#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The one name of a channel in every view of rectool and of the Python
// module: the headings of csv and tsv, the page, the reports, the
// messages and the plots, so that a channel is called the same wherever
// it is met.

namespace rectool {

// The codes of the field that name one channel's trace.
struct TraceCodes {
    std::string network;
    std::string station;
    std::string location;  // may be empty
    std::string channel;
};

// "NET.STA.LOC.CHA" where the channel's codes are known ("XX.STA..HH1"
// with no location), else "chK" for channel K (counted from 1), as csv
// headings have always named it, for scripts read them.
[[nodiscard]] std::string channelName(std::int32_t channel,
                                      const std::optional<TraceCodes>& codes = std::nullopt);

// The name of a channel among the names of a recording's channels (at
// index channel - 1); chK for one outside them.
[[nodiscard]] std::string nameIn(const std::vector<std::string>& names, std::int32_t channel);

}  // namespace rectool
