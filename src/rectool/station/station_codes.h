// rectool/station: the station's codes, and what a station file says of
// the recordings' channels. Uses timeline and output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The codes that name the traces of a miniSEED or SAC export: network,
// station, location and one channel code per selected channel, as given on
// the command line or by default. Every code is upper-case letters and
// digits, as both formats allow.

namespace rectool {

// What the command line gave; an unset option takes its default.
struct CodeOptions {
    std::optional<std::string> network;       // --network, 1 or 2 characters
    std::optional<std::string> station;       // --station, 1 to 5
    std::optional<std::string> location;      // --location, 0 to 2
    std::optional<std::string> channelCodes;  // --channel-codes C1,C2,..., 3 each
};

struct StationCodes {
    std::string network;
    std::string station;
    std::string location;               // may be empty
    std::vector<std::string> channels;  // one per selected channel, in their order
};

inline constexpr const char* kDefaultNetwork = "XX";  // the code kept for test data
inline constexpr const char* kDefaultStation = "STA";
inline constexpr const char* kDefaultLocation = "";
// The instrument code of the default channel codes: a high-gain seismometer.
inline constexpr char kDefaultInstrument = 'H';

enum class CodeKind : std::uint8_t { network, station, location, channel };

// Why text is no code of the kind, as "a network code is 1 or 2 upper-case
// letters (A-Z) or digits"; empty for a code.
[[nodiscard]] std::string codeProblem(CodeKind kind, std::string_view text);

// The band code for a sample rate, of the broadband family (the corner
// period is not known, so the longer one is assumed): F from 1000 per
// second, C from 250, H from 80, B from 10, M above 1, L at 1 and below.
[[nodiscard]] char bandCode(std::int32_t sampleRate);

// The band code, the instrument code and the channel number (1 to 9) as
// its last character: "HH3" for channel 3 at 200 per second.
[[nodiscard]] std::string defaultChannelCode(std::int32_t sampleRate, std::int32_t channel);

// Why the options' network, station or location is refused, as the whole
// message naming the option; empty when they pass.
[[nodiscard]] std::string codeOptionsProblem(const CodeOptions& options);

// The codes of --channel-codes, each checked and none given twice, but not
// counted; nothing, with the whole message, after a refusal.
[[nodiscard]] std::optional<std::vector<std::string>> channelCodesOf(const std::string& text,
                                                                     std::string& why);

// The codes of an export of the channels (counted from 1, in their order)
// at sampleRate: the options checked, the unset ones defaulted. Nothing for
// a code the formats do not allow, a --channel-codes that does not give one
// code per channel, or a channel code given twice; why is then the whole
// message, naming the option and saying what it allows.
[[nodiscard]] std::optional<StationCodes> resolveStationCodes(
    const CodeOptions& options, std::span<const std::int32_t> channels, std::int32_t sampleRate,
    std::string& why);

}  // namespace rectool
