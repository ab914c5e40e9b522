/*
 * Checks the codes given on the command line and fills in defaults for the rest. One rule per kind
 * of code holds the permitted lengths and the words for the message, so codeProblem and the option
 * checks refuse in the same terms. resolveStationCodes ties it together: it checks network,
 * station and location first, then either takes the given channel codes, one per channel, or
 * builds one from the sample rate and channel number. It stops at the first problem, which alone
 * is reported in why.
 */
#include "rectool/station/station_codes.h"

#include <algorithm>
#include <string_view>

#include "rectool/output/messages.h"

namespace rectool {

namespace {

// The ranges are compared directly, so the locale has no say; lower-case letters and bytes outside
// ASCII fail.
bool codeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An empty text passes when least is 0, since all_of holds for an empty range; that is how an
// empty location code is accepted.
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

// Whether the option is unset or a code the rule takes; why not, when not.
bool optionPasses(const CodeRule& rule, const std::optional<std::string>& given, std::string& why) {
    // A refusal reads: --network "abc": a network code is 1 or 2 upper-case letters (A-Z) or
    // digits.
    if (given && !codeOf(*given, rule.least, rule.most)) {
        why = joined(rule.option, " ", quoted(*given), ": ", rule.allows, " ", kAllowed);
        return false;
    }
    return true;
}

// Keeps empty pieces, so "HHZ,,HHN" gives three items and an empty text gives one; channelCodesOf
// then refuses the empty ones by length. The items are views into text, which must outlive them.
std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, which takes all that is left, so the last item is
        // stored before the return.
        items.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) {
            return items;
        }
        text = text.substr(comma + 1);
    }
}

std::string countProblem(const std::string& text, std::size_t given, std::size_t channelCount) {
    return joined("--channel-codes ", quoted(text), ": ", std::to_string(given),
                  given == 1 ? " code" : " codes", " for ", std::to_string(channelCount),
                  channelCount == 1 ? " channel" : " channels",
                  ": give one per selected channel, in the order of --channels");
}

const CodeRule& ruleOf(CodeKind kind) {
    // Static because a reference to it is returned.
    static constexpr CodeRule kChannelRule{"--channel-codes", "a channel code is 3", 3, 3};
    switch (kind) {
        case CodeKind::network:
            return kNetworkRule;
        case CodeKind::station:
            return kStationRule;
        case CodeKind::location:
            return kLocationRule;
        case CodeKind::channel:
            break;
    }
    return kChannelRule;
}

}  // namespace

std::string codeProblem(CodeKind kind, std::string_view text) {
    const CodeRule& rule = ruleOf(kind);
    if (codeOf(text, rule.least, rule.most)) {
        return {};
    }
    return joined(rule.allows, " ", kAllowed);
}

std::string codeOptionsProblem(const CodeOptions& options) {
    std::string why;
    // The && stops at the first refusal, so why speaks of one option. The channel codes are not
    // looked at here; channelCodesOf checks them.
    const bool pass = optionPasses(kNetworkRule, options.network, why) &&
                      optionPasses(kStationRule, options.station, why) &&
                      optionPasses(kLocationRule, options.location, why);
    return pass ? std::string() : why;
}

std::optional<std::vector<std::string>> channelCodesOf(const std::string& text, std::string& why) {
    const std::string prefix = joined("--channel-codes ", quoted(text), ": ");
    std::vector<std::string> codes;
    for (const std::string_view item : splitAtCommas(text)) {
        // The same length as kChannelRule in ruleOf; the two must change together.
        if (!codeOf(item, 3, 3)) {
            why = joined(prefix, quoted(item), " is not a channel code: each is 3 ", kAllowed);
            return std::nullopt;
        }
        // Only earlier items are in the list yet, so a repeat is caught at its second appearance.
        if (std::find(codes.begin(), codes.end(), item) != codes.end()) {
            why = joined(prefix, item, " is given twice: each channel needs a code of its own");
            return std::nullopt;
        }
        codes.emplace_back(item);
    }
    return codes;
}

char bandCode(std::int32_t sampleRate) {
    // Tested from the highest rate down, so the first match decides: 200 fails 1000 and 250 and
    // gets H.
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
    // Rates 2 to 9 give M; 1, 0 and negative rates give L.
    return sampleRate > 1 ? 'M' : 'L';
}

std::string defaultChannelCode(std::int32_t sampleRate, std::int32_t channel) {
    // One digit is kept so that the code stays three characters: channel 3 at 100 per second gives
    // HH3, channel 10 gives HH0.
    return {bandCode(sampleRate), kDefaultInstrument, static_cast<char>('0' + channel % 10)};
}

std::optional<StationCodes> resolveStationCodes(const CodeOptions& options,
                                                std::span<const std::int32_t> channels,
                                                std::int32_t sampleRate, std::string& why) {
    // Checked before the defaults are filled in, so the values taken below have already passed.
    if (std::string problem = codeOptionsProblem(options); !problem.empty()) {
        why = std::move(problem);
        return std::nullopt;
    }
    StationCodes codes{options.network.value_or(kDefaultNetwork),
                       options.station.value_or(kDefaultStation),
                       options.location.value_or(kDefaultLocation),
                       {}};
    if (options.channelCodes) {
        auto given = channelCodesOf(*options.channelCodes, why);
        if (!given) {
            return std::nullopt;
        }
        // channelCodesOf does not know how many channels are selected, so the count is compared
        // here. Codes and channels pair by position: the first code belongs to the first selected
        // channel.
        if (given->size() != channels.size()) {
            why = countProblem(*options.channelCodes, given->size(), channels.size());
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
