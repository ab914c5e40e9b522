#include "rectool/station/station_codes.h"

#include <algorithm>
#include <string_view>

#include "rectool/output/messages.h"

namespace rectool {

namespace {

bool codeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool codeOf(std::string_view text, std::size_t least, std::size_t most) {
    return text.size() >= least && text.size() <= most &&
           std::all_of(text.begin(), text.end(), codeCharacter);
}

constexpr std::string_view kAllowed = "upper-case letters (A-Z) or digits";

std::string quoted(std::string_view text) {
    return joined("\"", text, "\"");
}

struct CodeRule {
    const char* option;
    const char* allows;  // how many characters, for the message
    std::size_t least;
    std::size_t most;
};

constexpr CodeRule kNetworkRule{"--network", "a network code is 1 or 2", 1, 2};
constexpr CodeRule kStationRule{"--station", "a station code is 1 to 5", 1, 5};
constexpr CodeRule kLocationRule{"--location", "a location code is up to 2", 0, 2};

// The option's code, or its default; nothing, with why, for a code the rule refuses.
std::optional<std::string> codeFromOption(const CodeRule& rule,
                                          const std::optional<std::string>& given,
                                          const char* fallback, std::string& why) {
    if (!given) {
        return std::string(fallback);
    }
    if (!codeOf(*given, rule.least, rule.most)) {
        why = joined(rule.option, " ", quoted(*given), ": ", rule.allows, " ", kAllowed);
        return std::nullopt;
    }
    return *given;
}

std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = text.find(',');
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return items;
        }
        text = text.substr(comma + 1);
    }
}

std::optional<std::vector<std::string>> givenChannelCodes(const std::string& text,
                                                          std::size_t channelCount,
                                                          std::string& why) {
    const std::string prefix = joined("--channel-codes ", quoted(text), ": ");
    const std::vector<std::string_view> items = splitAtCommas(text);
    std::vector<std::string> codes;
    for (const std::string_view item : items) {
        if (!codeOf(item, 3, 3)) {
            why = joined(prefix, quoted(item), " is not a channel code: each is 3 ", kAllowed);
            return std::nullopt;
        }
        if (std::find(codes.begin(), codes.end(), item) != codes.end()) {
            why = joined(prefix, item, " is given twice: each channel needs a code of its own");
            return std::nullopt;
        }
        codes.emplace_back(item);
    }
    if (codes.size() != channelCount) {
        why = joined(prefix, std::to_string(codes.size()), codes.size() == 1 ? " code" : " codes",
                     " for ", std::to_string(channelCount),
                     channelCount == 1 ? " channel" : " channels",
                     ": give one per selected channel, in the order of --channels");
        return std::nullopt;
    }
    return codes;
}

}  // namespace

char bandCode(std::int32_t sampleRate) {
    if (sampleRate >= 1000) {
        return 'F';
    }
    if (sampleRate >= 250) {
        return 'C';
    }
    if (sampleRate >= 80) {
        return 'H';
    }
    if (sampleRate >= 10) {
        return 'B';
    }
    return sampleRate > 1 ? 'M' : 'L';
}

std::string defaultChannelCode(std::int32_t sampleRate, std::int32_t channel) {
    return {bandCode(sampleRate), kDefaultInstrument, static_cast<char>('0' + channel % 10)};
}

std::optional<StationCodes> resolveStationCodes(const CodeOptions& options,
                                                std::span<const std::int32_t> channels,
                                                std::int32_t sampleRate, std::string& why) {
    StationCodes codes;
    auto network = codeFromOption(kNetworkRule, options.network, kDefaultNetwork, why);
    if (!network) {
        return std::nullopt;
    }
    auto station = codeFromOption(kStationRule, options.station, kDefaultStation, why);
    if (!station) {
        return std::nullopt;
    }
    auto location = codeFromOption(kLocationRule, options.location, kDefaultLocation, why);
    if (!location) {
        return std::nullopt;
    }
    codes.network = std::move(*network);
    codes.station = std::move(*station);
    codes.location = std::move(*location);
    if (options.channelCodes) {
        auto given = givenChannelCodes(*options.channelCodes, channels.size(), why);
        if (!given) {
            return std::nullopt;
        }
        codes.channels = std::move(*given);
        return codes;
    }
    for (const std::int32_t channel : channels) {
        codes.channels.push_back(defaultChannelCode(sampleRate, channel));
    }
    return codes;
}

}  // namespace rectool
