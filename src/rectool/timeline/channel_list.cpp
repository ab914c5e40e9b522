/*
 * Turns a channel list into numbers checked against the recording. Items are split at commas, read
 * by wholeNumber as a number or a range, and added unless already there; the first bad item ends
 * the parse with its reason in why.
 */
#include "rectool/timeline/channel_list.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "rectool/output/messages.h"

namespace rectool {

namespace {

std::optional<std::int32_t> wholeNumber(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "3x" is caught by comparing the
    // end.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::vector<std::int32_t>> parseChannelList(const std::string& text,
                                                          std::int32_t numChannels,
                                                          std::string& why) {
    std::vector<std::int32_t> channels;
    if (text == "all") {
        for (std::int32_t c = 1; c <= numChannels; ++c) {
            channels.push_back(c);
        }
        return channels;
    }
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        // The first dash splits the item, so "-3" and "2-" each leave an empty number and are
        // refused.
        const auto first = wholeNumber(item.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : wholeNumber(item.substr(dash + 1));
        if (!first || !last || *first > *last) {
            why = joined("\"", item, "\" is no channel or range of channels");
            return std::nullopt;
        }
        for (std::int32_t c = *first; c <= *last; ++c) {
            // Checked inside the loop, so a huge range ends at its first channel out of bounds.
            if (c < 1 || c > numChannels) {
                why = joined("the recording has no channel ", std::to_string(c), " (it has ",
                             std::to_string(numChannels), ")");
                return std::nullopt;
            }
            // Keeps the first place of a repeated channel: "3,1-4" gives 3, 1, 2, 4.
            if (std::find(channels.begin(), channels.end(), c) == channels.end()) {
                channels.push_back(c);
            }
        }
        if (comma == std::string_view::npos) {
            return channels;
        }
        // After a trailing comma the rest is empty and fails as an item in the next round.
        rest = rest.substr(comma + 1);
    }
}

}  // namespace rectool
