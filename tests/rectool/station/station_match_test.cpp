// A station file matched against recordings: which station and which
// channels, by which rule, and every refusal with its one message; the
// epochs against the span, whose end is sought only when an epoch ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/station/station.h"
#include "rectool/support/station_files.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;
using rectool::DescribedRecordings;
using rectool::StationMetadata;
using rectool::StationOptions;

// Checks how describeStation turns a station file, or code options alone, into codes and facts for
// the selected channels of a recording. The fixture writes the given text to a directory of its
// own and passes a hand-filled DescribedRecordings, so no recording is read here. A call of
// describe runs one match and leaves its notes and message in the fixture, and refusal wraps it
// for cases that must fail. Times rest on the constant below, in milliseconds: the span runs from
// it to one hour later unless a test changes last_ or clears first.
constexpr std::int64_t kDec1 = 1764583200000;  // 2025-12-01T10:00:00Z

// The recording is a set of plain values that a test alters before it calls describe, so each rule
// is tried by changing one fact.
class StationMatch : public testing::Test {
  protected:
    void SetUp() override {
        // The directory takes the name of the running test, so the files called station.xml in
        // different tests stay apart.
        dir_ = fs::path(testing::TempDir()) /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
        // The count of channels in the recording and the list of selected ones are separate facts.
        // A test that selects channel 2 alone leaves this count at 2.
        recordings_.numChannels = 2;
        recordings_.sampleRate = 10;
        recordings_.channels = {1, 2};
        recordings_.first = kDec1;
        // The end of the span is passed as a function, so a test can count how often it is asked
        // for. It reads last_ and lastFails_ through the fixture at the time of the call, so both
        // may be changed after SetUp.
        recordings_.last = [this](std::string& why) -> std::optional<std::int64_t> {
            ++lastAsked_;
            if (lastFails_) {
                why = "day.rec: cannot be read";
                return std::nullopt;
            }
            return last_;
        };
    }

    // Writes the text under the test's directory and returns the full path, which then appears in
    // notes and messages.
    std::string file(const std::string& text, const std::string& name = "station.xml") {
        writeText(dir_ / name, text);
        return (dir_ / name).string();
    }

    // The options come by value because the path of the written file is put into them; the
    // caller's copy keeps no file. Notes and message are cleared first, so after several calls in
    // one test they speak of the last one only.
    std::optional<StationMetadata> describe(const std::string& text, StationOptions options = {},
                                            const std::string& name = "station.xml") {
        options.file = file(text, name);
        notes_.clear();
        why_.clear();
        return rectool::describeStation(options, recordings_, notes_, why_);
    }

    // The message of a refusal, with the directory cut off.
    std::string refusal(const std::string& text, StationOptions options = {},
                        const std::string& name = "station.xml") {
        EXPECT_FALSE(describe(text, std::move(options), name));
        std::string why = why_;
        // A message can name the file more than once, so the search goes on until no directory
        // prefix is left. Expected texts can then say station.xml whatever the temporary directory
        // is.
        for (std::size_t at = why.find(dir_.string() + "/"); at != std::string::npos;
             at = why.find(dir_.string() + "/")) {
            why.erase(at, dir_.string().size() + 1);
        }
        return why;
    }

    fs::path dir_;
    DescribedRecordings recordings_;
    // One hour after the first sample, which makes the last sample fall at 11:00:00.000.
    std::int64_t last_ = kDec1 + 3600000;
    bool lastFails_ = false;
    // Counts over the whole test, as describe does not reset it.
    int lastAsked_ = 0;
    std::vector<std::string> notes_;
    std::string why_;
};

// The index k is a position in the selection and no channel number: with only channel 2 selected,
// its name is at k = 0.
std::vector<std::string> codesOf(const StationMetadata& station) {
    std::vector<std::string> codes;
    for (std::size_t k = 0; k < station.channels.size(); ++k) {
        codes.push_back(station.channelName(k));
    }
    return codes;
}

TEST_F(StationMatch, TomlNamesItsChannelsByNumber) {
    // With channel 2 alone selected, the first entry must be the one the file numbers 2, not the
    // first one it describes.
    recordings_.channels = {2};
    const auto station = describe(station::twoChannelsToml(), {}, "station.toml");
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(codesOf(*station), std::vector<std::string>{"7A.KW03.00.BHN"});
    EXPECT_EQ(station->mapping, "by channel number");
    EXPECT_TRUE(station->known);
    const rectool::ChannelMetadata& north = station->channels.front();
    EXPECT_EQ(north.channel, 2);
    EXPECT_EQ(north.azimuth, 0.0);
    EXPECT_EQ(north.dip, 0.0);
    EXPECT_EQ(north.depth, 1.5);
    EXPECT_EQ(north.latitude, -3.4567);
    EXPECT_EQ(north.sensitivity->value, 314572000.0);
    EXPECT_EQ(station->site, "Kawa ridge");
    EXPECT_EQ(notes_, std::vector<std::string>{});
}

TEST_F(StationMatch, OptionsStandOverTomlEachWithANote) {
    StationOptions options;
    options.codes.network = "Z9";
    // An empty location that is set differs from one left unset: it replaces the file's 00 and
    // gives the two adjacent dots in Z9.KW03..HHZ. The station code is not set here, so KW03 stays
    // and gets no note.
    options.codes.location = "";
    options.codes.channelCodes = "HHZ,HH1";
    const auto station = describe(station::twoChannelsToml(), options, "station.toml");
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(codesOf(*station), (std::vector<std::string>{"Z9.KW03..HHZ", "Z9.KW03..HH1"}));
    const std::string path = (dir_ / "station.toml").string();
    EXPECT_EQ(notes_, (std::vector<std::string>{
                          "--network Z9 stands over the network code 7A of " + path,
                          "--location \"\" stands over the location code 00 of " + path,
                          "--channel-codes stands over the channel codes of " + path}));
}

TEST_F(StationMatch, StationXmlMapsByDocumentOrderOrByChannelCodes) {
    const std::string xml = station::stationXml({station::twoChannels()});
    // Nothing here ties an XML channel to a number, so the first one in the document, BHZ, goes to
    // channel 1 and BHN to channel 2.
    auto station = describe(xml);
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(codesOf(*station), (std::vector<std::string>{"7A.KW03.00.BHZ", "7A.KW03.00.BHN"}));
    EXPECT_EQ(station->mapping, "by document order");
    EXPECT_EQ(station->channels[1].sensitivity->value, 314572000.0);
    // Epochs are zero-based positions among the station's channel elements in document order.
    EXPECT_EQ(station->channels[0].epochs, std::vector<std::size_t>{0});

    StationOptions swapped;
    // Over a StationXML file the codes choose among its channels instead of renaming them. Channel
    // 1 becomes BHN and takes the dip 0 of that element.
    swapped.codes.channelCodes = "BHN,BHZ";
    station = describe(xml, swapped);
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(codesOf(*station), (std::vector<std::string>{"7A.KW03.00.BHN", "7A.KW03.00.BHZ"}));
    EXPECT_EQ(station->mapping, "by --channel-codes");
    EXPECT_EQ(station->channels[0].dip, 0.0);

    // One code per channel of the recording serves a selection too.
    recordings_.channels = {2};
    // Two codes for a selection of one are accepted because the recording has two channels. The
    // codes then count by channel number, so channel 2 takes the second, BHZ.
    station = describe(xml, swapped);
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(codesOf(*station), std::vector<std::string>{"7A.KW03.00.BHZ"});
    EXPECT_EQ(notes_, std::vector<std::string>{});
}

TEST_F(StationMatch, PicksOneStationOfSeveralByItsCodes) {
    station::Station kw04 = station::twoChannels();
    kw04.code = "KW04";
    station::Station other = station::twoChannels();
    other.network = "XX";
    // The three share codes in pairs: two have the network 7A and two the station code KW03, so
    // neither code alone settles the choice.
    const std::string xml = station::stationXml({station::twoChannels(), kw04, other});
    EXPECT_EQ(refusal(xml),
              "station.xml: describes several stations, 7A.KW03, 7A.KW04, XX.KW03: pick one with "
              "--network and --station");
    StationOptions options;
    // KW03 still fits both 7A.KW03 and XX.KW03. The message lists every station of the file, KW04
    // too, and not just those that fit.
    options.codes.station = "KW03";
    EXPECT_EQ(refusal(xml, options),
              "station.xml: describes several stations, 7A.KW03, 7A.KW04, XX.KW03: pick one with "
              "--network and --station");
    options.codes.network = "XX";
    const auto station = describe(xml, options);
    ASSERT_TRUE(station) << why_;
    EXPECT_EQ(station->network, "XX");
    // The entry is the zero-based position of the station in the file, here the third.
    EXPECT_EQ(station->entry, 2U);
    // The network is still XX from the step before, so the station sought is XX.KW09.
    options.codes.station = "KW09";
    EXPECT_EQ(refusal(xml, options),
              "station.xml: no station XX.KW09: the file describes 7A.KW03, 7A.KW04, XX.KW03");
}

TEST_F(StationMatch, RefusesChannelsItCannotMatchWithOneMessage) {
    station::Station located = station::twoChannels();
    // The copy gives a second BHZ, at location 10, beside the one at 00. That makes three channels
    // for a recording of two and leaves the bare code BHZ with two meanings.
    located.channels.push_back(located.channels[0]);
    located.channels.back().location = "10";
    const std::string two = station::stationXml({station::twoChannels()});
    StationOptions unknown;
    unknown.codes.channelCodes = "BHZ,BHE";
    StationOptions atTen;
    atTen.codes.location = "20";
    StationOptions ambiguous;
    ambiguous.codes.channelCodes = "BHZ,BHN";
    StationOptions counted;
    // Three codes fit neither count, as two channels are selected and the recording holds two.
    counted.codes.channelCodes = "BHZ,BHN,BHE";
    EXPECT_EQ(refusal(two, unknown),
              "--channel-codes gives BHE to channel 2, and station.xml has no channel BHE: it has "
              "00.BHZ, 00.BHN");
    EXPECT_EQ(refusal(two, counted),
              "--channel-codes \"BHZ,BHN,BHE\": 3 codes for 2 selected of 2 channels: give one per "
              "selected channel, in the order of --channels, or one per channel of the recording");
    EXPECT_EQ(refusal(station::stationXml({located})),
              "station.xml: describes 3 channels (00.BHZ, 00.BHN, 10.BHZ) and the recording holds "
              "2: map them with --channel-codes");
    // The codes settle the count of channels but not the location of BHZ. BHN exists only at 00,
    // so the message does not speak of it.
    EXPECT_EQ(refusal(station::stationXml({located}), ambiguous),
              "station.xml: has BHZ at locations \"00\" and \"10\": pick one with --location");
    EXPECT_EQ(refusal(station::stationXml({located}), atTen),
              "station.xml: 7A.KW03 has no channel at location \"20\": its locations are \"00\", "
              "\"10\"");
    // Count and selection are raised together, so that channel 3 exists in the recording and is
    // missing only from the TOML file.
    recordings_.numChannels = 3;
    recordings_.channels = {1, 2, 3};
    EXPECT_EQ(refusal(station::twoChannelsToml(), {}, "station.toml"),
              "station.toml: channel 3 of the recording is not described: the file describes "
              "channel 1, 2");
}

TEST_F(StationMatch, RefusesARateThatDiffersNamingTheChannelAndBothRates) {
    station::Station fast = station::twoChannels();
    fast.channels[1].rate = "100";
    EXPECT_EQ(refusal(station::stationXml({fast})),
              "station.xml:12: <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-01-01T00:00:00Z\">: channel 2 (7A.KW03.00.BHN) is at 100 samples "
              "per second, and the recording at 10");
    // An empty rate counts as none given and is refused as well, with its own wording, instead of
    // being taken as equal to the recording's 10.
    fast.channels[1].rate = "";
    EXPECT_EQ(refusal(station::stationXml({fast})),
              "station.xml:12: <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-01-01T00:00:00Z\">: channel 2 (7A.KW03.00.BHN) gives no sample "
              "rate, and the recording's is 10 per second");
}

TEST_F(StationMatch, RefusesAProblemOfAnEpochOnlyWhenItIsMatched) {
    station::Station odd = station::twoChannels();
    odd.network = "XX";
    odd.channels[0].azimuth = "north";
    // The bad azimuth sits in the second station. Choosing 7A must succeed in spite of it, and the
    // same text is refused once XX is chosen.
    const std::string xml = station::stationXml({station::twoChannels(), odd});
    StationOptions mine;
    mine.codes.network = "7A";
    EXPECT_TRUE(describe(xml, mine)) << why_;
    mine.codes.network = "XX";
    EXPECT_EQ(refusal(xml, mine),
              "station.xml:22: <Azimuth>north</Azimuth> of <Channel code=\"BHZ\" "
              "locationCode=\"00\" startDate=\"2025-01-01T00:00:00Z\"> is not a number");
}

TEST_F(StationMatch, EpochsThatStayOpenNeedNoEndOfTheRecordings) {
    EXPECT_TRUE(describe(station::stationXml({station::twoChannels()}))) << why_;
    EXPECT_TRUE(describe(station::twoChannelsToml(), {}, "station.toml")) << why_;
    // Nor do recordings without a sample, whatever the epochs.
    station::Station ended = station::twoChannels();
    // This epoch ends in February, long before the first sample in December, and would be refused
    // if there were a span to cover.
    ended.channels[0].end = "2025-02-01T00:00:00Z";
    recordings_.first.reset();
    EXPECT_TRUE(describe(station::stationXml({ended}))) << why_;
    // The count covers all three descriptions above, so a single needless request would show.
    EXPECT_EQ(lastAsked_, 0);
}

TEST_F(StationMatch, SeveralEpochsOfOneRateCoverTheSpan) {
    station::Station kw03 = station::twoChannels();
    for (station::Epoch& epoch : kw03.channels) {
        epoch.end = "2025-12-01T10:30:00Z";
    }
    // SEED's habit: the next epoch a second after the end of the one before.
    station::Epoch later = kw03.channels[0];
    later.start = "2025-12-01T10:30:01Z";
    // The end equals the last sample's time, 11:00:00.000, and still covers it.
    later.end = "2025-12-01T11:00:00Z";
    kw03.channels.push_back(later);
    later.code = "BHN";
    // The copy is turned into the second BHN epoch, so it must take the sensitivity of the first
    // BHN one; that of BHZ would count as a change.
    later.sensitivity = kw03.channels[1].sensitivity;
    later.dip = "0";
    later.end = "";
    kw03.channels.push_back(later);
    const auto station = describe(station::stationXml({kw03}));
    ASSERT_TRUE(station) << why_;
    // Positions 1 and 3 belong to BHN, so the epochs of one channel need not be neighbours in the
    // document.
    EXPECT_EQ(station->channels[0].epochs, (std::vector<std::size_t>{0, 2}));
    // Epochs with an end occur in both channels, yet the end of the recordings is sought once for
    // the whole description.
    EXPECT_EQ(lastAsked_, 1);
}

TEST_F(StationMatch, RefusesEpochsThatDoNotCoverTheSpanOrChangeInIt) {
    station::Station late = station::twoChannels();
    // Late by one millisecond, the least step these times can show.
    late.channels[0].start = "2025-12-01T10:00:00.001Z";
    EXPECT_EQ(refusal(station::stationXml({late})),
              "station.xml:8: <Channel code=\"BHZ\" locationCode=\"00\" "
              "startDate=\"2025-12-01T10:00:00.001Z\">: channel 1 (7A.KW03.00.BHZ): no epoch "
              "holds the recording's first sample, 2025-12-01T10:00:00.000Z: its epochs are from "
              "2025-12-01T10:00:00.001Z on");

    station::Station early = station::twoChannels();
    // One millisecond short of the last sample at 11:00:00.000.
    early.channels[1].end = "2025-12-01T10:59:59.999Z";
    EXPECT_EQ(refusal(station::stationXml({early})),
              "station.xml:12: <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-01-01T00:00:00Z\">: channel 2 (7A.KW03.00.BHN): its epochs end at "
              "2025-12-01T10:59:59.999Z, and the recording goes on to 2025-12-01T11:00:00.000Z");

    station::Station changed = station::twoChannels();
    changed.channels[1].end = "2025-12-01T10:30:00Z";
    station::Epoch after = changed.channels[1];
    // The new epoch starts at the very time the old one ends, so the span is covered and only the
    // change itself can be refused.
    after.start = "2025-12-01T10:30:00Z";
    after.end = "";
    after.rate = "20";
    changed.channels.push_back(after);
    EXPECT_EQ(refusal(station::stationXml({changed})),
              "station.xml:16: <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-12-01T10:30:00Z\">: the recording's span crosses a change of the "
              "sample rate of channel 2 (7A.KW03.00.BHN) at 2025-12-01T10:30:00.000Z: 10 per "
              "second before, 20 after");
    // The rate goes back to 10 so that the sensitivity is the only difference left.
    changed.channels.back().rate = "10";
    changed.channels.back().sensitivity = "300000000";
    EXPECT_EQ(refusal(station::stationXml({changed})),
              "station.xml:16: <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-12-01T10:30:00Z\">: the recording's span crosses a change of the "
              "sensitivity of channel 2 (7A.KW03.00.BHN) at 2025-12-01T10:30:00.000Z: 314572000 "
              "counts per M/S at 1 Hz before, 300000000 counts per M/S at 1 Hz after");

    // A span that ends before the change is not refused for it.
    last_ = kDec1 + 1799999;
    EXPECT_TRUE(describe(station::stationXml({changed}))) << why_;
    // The first BHN epoch has an end, so the end of the recordings is needed; its failure becomes
    // the whole message, with nothing added.
    lastFails_ = true;
    EXPECT_EQ(refusal(station::stationXml({changed})), "day.rec: cannot be read");
}

TEST_F(StationMatch, WithoutAFileTheCodesOptionsAndTheirDefaults) {
    // The call is made directly because describe would write a file and set it in the options.
    StationOptions options;
    std::vector<std::string> notes;
    std::string why;
    auto station = rectool::describeStation(options, recordings_, notes, why);
    ASSERT_TRUE(station) << why;
    // Defaults alone do not make a station known; one code given by the user does, even while
    // network and channel codes are still defaults.
    EXPECT_FALSE(station->known);
    EXPECT_EQ(codesOf(*station), (std::vector<std::string>{"XX.STA..BH1", "XX.STA..BH2"}));
    options.codes.station = "KW03";
    station = rectool::describeStation(options, recordings_, notes, why);
    ASSERT_TRUE(station) << why;
    EXPECT_TRUE(station->known);
    EXPECT_EQ(codesOf(*station), (std::vector<std::string>{"XX.KW03..BH1", "XX.KW03..BH2"}));
}

}  // namespace
