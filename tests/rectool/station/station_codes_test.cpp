// The codes of a miniSEED or SAC export: what each option takes, the one
// message for what it refuses, and the defaults by sample rate.

#include "rectool/station/station_codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using rectool::CodeOptions;
using rectool::resolveStationCodes;
using rectool::StationCodes;

// The channels are out of numerical order on purpose of the comparison: codes must follow the
// order of selection, so the defaults read HH1, HH3, HH2 and not HH1, HH2, HH3.
const std::vector<std::int32_t> kThreeChannels = {1, 3, 2};

// The options stand in the order network, station, location, channel codes. An option left out
// differs from one given as an empty string.
struct Accepted {
    const char* name;
    CodeOptions options;
    StationCodes codes;
};

// Both ends of each permitted length are here: 1 and 2 characters for the network, 1 and 5 for the
// station, 0 and 2 for the location. An empty location is a valid value and also the default.
// "only_location" shows that each missing option gets its default separately.
const Accepted kAccepted[] = {
    {"defaults", {}, {"XX", "STA", "", {"HH1", "HH3", "HH2"}}},
    {"shortest", {"G", "A", "", "BHZ,BHN,BHE"}, {"G", "A", "", {"BHZ", "BHN", "BHE"}}},
    {"longest", {"IU", "ANMO5", "00", "HN1,HN2,HNZ"}, {"IU", "ANMO5", "00", {"HN1", "HN2", "HNZ"}}},
    {"digits", {"Z9", "12345", "1", "001,002,003"}, {"Z9", "12345", "1", {"001", "002", "003"}}},
    {"only_location",
     {std::nullopt, std::nullopt, "10", std::nullopt},
     {"XX", "STA", "10", {"HH1", "HH3", "HH2"}}},
};

void PrintTo(const Accepted& accepted, std::ostream* out) {
    *out << accepted.name;
}

class AcceptedCodes : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedCodes, AreTakenAsGiven) {
    std::string why;
    // At 200 samples a second the default codes begin with HH, which the table above relies on.
    const auto codes = resolveStationCodes(GetParam().options, kThreeChannels, 200, why);
    ASSERT_TRUE(codes) << why;
    EXPECT_EQ(codes->network, GetParam().codes.network);
    EXPECT_EQ(codes->station, GetParam().codes.station);
    EXPECT_EQ(codes->location, GetParam().codes.location);
    EXPECT_EQ(codes->channels, GetParam().codes.channels);
    // The message is for refusals only and has to stay empty when the codes are accepted.
    EXPECT_EQ(why, "");
}

INSTANTIATE_TEST_SUITE_P(StationCodes, AcceptedCodes, testing::ValuesIn(kAccepted),
                         [](const testing::TestParamInfo<Accepted>& param) {
                             // These names are passed on unchanged, so an entry of kAccepted may
                             // use only letters, digits and underscores in its name.
                             return std::string(param.param.name);
                         });

// `message` is the complete text, with the refused value quoted as it was given.
struct Refused {
    CodeOptions options;
    const char* message;
};

// In each row `{}` means that the option is absent and "" that it is given but empty, which the
// network and the station refuse. The bytes C3 84 are a capital letter in UTF-8, yet outside A-Z.
// Blanks are not trimmed, as " HHN" shows. The trailing comma in "HHZ,HHN," counts as a third,
// empty code, so the complaint is about that code and not about the number of codes.
const Refused kRefused[] = {
    {{"", {}, {}, {}},
     "--network \"\": a network code is 1 or 2 upper-case letters (A-Z) or digits"},
    {{"XYZ", {}, {}, {}},
     "--network \"XYZ\": a network code is 1 or 2 upper-case letters (A-Z) or digits"},
    {{"xx", {}, {}, {}},
     "--network \"xx\": a network code is 1 or 2 upper-case letters (A-Z) or digits"},
    {{{}, "", {}, {}},
     "--station \"\": a station code is 1 to 5 upper-case letters (A-Z) or digits"},
    {{{}, "ABCDEF", {}, {}},
     "--station \"ABCDEF\": a station code is 1 to 5 upper-case letters (A-Z) or digits"},
    {{{}, "AB CD", {}, {}},
     "--station \"AB CD\": a station code is 1 to 5 upper-case letters (A-Z) or digits"},
    {{{}, "ST_1", {}, {}},
     "--station \"ST_1\": a station code is 1 to 5 upper-case letters (A-Z) or digits"},
    {{{}, "\xc3\x84", {}, {}},
     "--station \"\xc3\x84\": a station code is 1 to 5 upper-case letters (A-Z) or digits"},
    {{{}, {}, "000", {}},
     "--location \"000\": a location code is up to 2 upper-case letters (A-Z) or digits"},
    {{{}, {}, "--", {}},
     "--location \"--\": a location code is up to 2 upper-case letters (A-Z) or digits"},
    {{{}, {}, " ", {}},
     "--location \" \": a location code is up to 2 upper-case letters (A-Z) or digits"},
    {{{}, {}, {}, "HHZ,HHN"},
     "--channel-codes \"HHZ,HHN\": 2 codes for 3 channels: give one per selected channel, in "
     "the order of --channels"},
    {{{}, {}, {}, "HHZ,HHN,HHE,HH1"},
     "--channel-codes \"HHZ,HHN,HHE,HH1\": 4 codes for 3 channels: give one per selected "
     "channel, in the order of --channels"},
    {{{}, {}, {}, "HHZ,HHN,"},
     "--channel-codes \"HHZ,HHN,\": \"\" is not a channel code: each is 3 upper-case letters "
     "(A-Z) or digits"},
    {{{}, {}, {}, "HHZ,hhn,HHE"},
     "--channel-codes \"HHZ,hhn,HHE\": \"hhn\" is not a channel code: each is 3 upper-case "
     "letters (A-Z) or digits"},
    {{{}, {}, {}, "HHZ,HH,HHE"},
     "--channel-codes \"HHZ,HH,HHE\": \"HH\" is not a channel code: each is 3 upper-case letters "
     "(A-Z) or digits"},
    {{{}, {}, {}, "HHZ, HHN,HHE"},
     "--channel-codes \"HHZ, HHN,HHE\": \" HHN\" is not a channel code: each is 3 upper-case "
     "letters (A-Z) or digits"},
    {{{}, {}, {}, "HHZ,HHN,HHZ"},
     "--channel-codes \"HHZ,HHN,HHZ\": HHZ is given twice: each channel needs a code of its own"},
};

TEST(StationCodes, RefusesWhatTheFormatsDoNotAllowWithOneMessage) {
    for (const Refused& refused : kRefused) {
        std::string why;
        EXPECT_FALSE(resolveStationCodes(refused.options, kThreeChannels, 200, why));
        EXPECT_EQ(why, refused.message);
    }
}

TEST(StationCodes, NamesTheFirstRefusedOptionOnly) {
    std::string why;
    // All four options are wrong here: two in lower case, a location that is too long, and a
    // channel code that is neither upper case nor complete. Just the network may be reported.
    EXPECT_FALSE(resolveStationCodes({"x", "y", "zzz", "a"}, kThreeChannels, 200, why));
    EXPECT_EQ(why, "--network \"x\": a network code is 1 or 2 upper-case letters (A-Z) or digits");
}

TEST(StationCodes, CountsCodesForOneChannelInTheSingular) {
    std::string why;
    // One channel with two codes, then two channels with one code: between them the two runs cover
    // the singular of both nouns.
    const std::vector<std::int32_t> one = {4};
    EXPECT_FALSE(resolveStationCodes({{}, {}, {}, "HHZ,HHN"}, one, 200, why));
    EXPECT_EQ(why,
              "--channel-codes \"HHZ,HHN\": 2 codes for 1 channel: give one per selected "
              "channel, in the order of --channels");
    const std::vector<std::int32_t> two = {4, 5};
    EXPECT_FALSE(resolveStationCodes({{}, {}, {}, "HHZ"}, two, 200, why));
    EXPECT_EQ(why,
              "--channel-codes \"HHZ\": 1 code for 2 channels: give one per selected channel, "
              "in the order of --channels");
}

// A default code is a band letter chosen by the sample rate, then H, then the channel number. For
// example, 79 samples a second still give BH7 and 80 give HH7.
struct RateDefault {
    std::int32_t sampleRate;
    const char* code;  // of channel 7
};

// The bounds of each band on both sides, and the rates of the recordings.
const RateDefault kRateDefaults[] = {
    {1, "LH7"},   {2, "MH7"},   {9, "MH7"},   {10, "BH7"},   {50, "BH7"},
    {79, "BH7"},  {80, "HH7"},  {100, "HH7"}, {200, "HH7"},  {249, "HH7"},
    {250, "CH7"}, {500, "CH7"}, {999, "CH7"}, {1000, "FH7"},
};

TEST(StationCodes, DefaultChannelCodesFollowTheSampleRate) {
    // Channels 7 and 8 are not the first two, so a code numbered by its position in the list, 1
    // and 2, would fail.
    const std::vector<std::int32_t> channels = {7, 8};
    for (const RateDefault& rate : kRateDefaults) {
        std::string why;
        const auto codes = resolveStationCodes({}, channels, rate.sampleRate, why);
        ASSERT_TRUE(codes) << rate.sampleRate;
        EXPECT_EQ(codes->channels[0], rate.code) << rate.sampleRate;
        std::string eighth = rate.code;
        // Only the third character may differ between the channels of one recording: for BH7 the
        // second code has to be BH8.
        eighth[2] = '8';
        EXPECT_EQ(codes->channels[1], eighth) << rate.sampleRate;
    }
}

}  // namespace
