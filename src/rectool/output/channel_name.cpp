/*
 * Builds a channel's name from its codes or its number, and looks names up in a list counted from
 * 1.
 */
#include "rectool/output/channel_name.h"

#include "rectool/output/messages.h"

namespace rectool {

std::string channelName(std::int32_t channel, const std::optional<TraceCodes>& codes) {
    if (codes) {
        return joined(codes->network, ".", codes->station, ".", codes->location, ".",
                      codes->channel);
    }
    return joined("ch", std::to_string(channel));
}

std::string nameIn(const std::vector<std::string>& names, std::int32_t channel) {
    // The test for 1 comes first, as a zero or negative channel would turn into a huge index.
    return channel >= 1 && static_cast<std::size_t>(channel) <= names.size()
               ? names[static_cast<std::size_t>(channel - 1)]
               : channelName(channel);
}

}  // namespace rectool
