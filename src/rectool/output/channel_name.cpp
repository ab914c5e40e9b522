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

}  // namespace rectool
