#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rectool {

// "all", or a list of channels and ranges such as "1,3-5", against the
// recording's number of channels: the channels in the order given, each
// once. Nothing for a list that names no channel, a channel outside 1 to
// numChannels, or a malformed list; why is in `why`.
[[nodiscard]] std::optional<std::vector<std::int32_t>> parseChannelList(const std::string& text,
                                                                        std::int32_t numChannels,
                                                                        std::string& why);

}  // namespace rectool
