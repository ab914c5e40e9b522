// Station files read: the same facts from StationXML and from TOML, and
// every refusal of a file that is neither, or malformed, with the line or
// the element at fault.

#include "rectool/station/station_file.h"

#include <gtest/gtest.h>

#include <string>

#include "rectool/support/station_files.h"

namespace {

using rectool::ChannelEpoch;
using rectool::parseStationFile;
using rectool::StationFile;

// Parses a text that must be accepted. The expectation is not fatal, as GoogleTest's ASSERT macros
// cannot be used in a function that returns a value; after a failure the caller gets an empty
// StationFile, with the reason already reported.
StationFile parsed(const std::string& name, const std::string& text) {
    std::string why;
    std::optional<StationFile> file = parseStationFile(name, text, why);
    EXPECT_TRUE(file) << why;
    return file.value_or(StationFile{});
}

// The counterpart of parsed(): the text must be refused, and the reason is returned for
// comparison. The text itself is shown if it is accepted after all.
std::string refusal(const std::string& name, const std::string& text) {
    std::string why;
    EXPECT_FALSE(parseStationFile(name, text, why)) << text;
    return why;
}

// What the outputs take of a channel, to compare the two forms.
void expectSameFacts(const ChannelEpoch& a, const ChannelEpoch& b) {
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.location, b.location);
    // The numbers are compared exactly, without a tolerance: the same decimal has to become the
    // same value whichever form it was read from. Channel number, dates and sample rate are not
    // compared here.
    EXPECT_EQ(a.latitude, b.latitude);
    EXPECT_EQ(a.longitude, b.longitude);
    EXPECT_EQ(a.elevation, b.elevation);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.azimuth, b.azimuth);
    EXPECT_EQ(a.dip, b.dip);
    EXPECT_EQ(a.sensitivity, b.sensitivity);
}

TEST(StationFile, TomlAndStationXmlGiveTheSameFacts) {
    const StationFile toml = parsed("kw03.toml", station::twoChannelsToml());
    const StationFile xml = parsed("kw03.xml", station::stationXml({station::twoChannels()}));
    EXPECT_EQ(toml.form, rectool::StationForm::toml);
    EXPECT_EQ(xml.form, rectool::StationForm::stationXml);
    ASSERT_EQ(toml.stations.size(), 1U);
    ASSERT_EQ(xml.stations.size(), 1U);
    // Both files are held to the literal values as well. Comparing them only with each other would
    // let the same mistake in both readers pass.
    for (const StationFile* file : {&toml, &xml}) {
        const rectool::StationEntry& entry = file->stations.front();
        EXPECT_EQ(entry.network, "7A");
        EXPECT_EQ(entry.station, "KW03");
        EXPECT_EQ(entry.latitude, -3.4567);
        EXPECT_EQ(entry.longitude, 36.789);
        EXPECT_EQ(entry.elevation, 1450.5);
        EXPECT_EQ(entry.site, "Kawa ridge");
    }
    ASSERT_EQ(toml.channels.size(), 2U);
    ASSERT_EQ(xml.channels.size(), 2U);
    for (std::size_t c = 0; c < 2; ++c) {
        expectSameFacts(toml.channels[c], xml.channels[c]);
        // The TOML form gives each channel its number, and the channels keep the order in which
        // they stand in the file.
        EXPECT_EQ(toml.channels[c].number, static_cast<std::int32_t>(c + 1));
    }
    // Value, frequency, input units and output units. The TOML form has keys for the first three
    // only, so COUNTS is supplied by the reader.
    const rectool::Sensitivity vertical{629145000, 1, "M/S", "COUNTS"};
    EXPECT_EQ(toml.channels[0].sensitivity, vertical);
    EXPECT_EQ(xml.channels[1].dip, 0.0);
    EXPECT_EQ(xml.channels[0].start, 1735689600000);  // 2025-01-01T00:00:00Z
    // A channel without an end date has no end at all, not a zero or a far date.
    EXPECT_FALSE(xml.channels[0].end);
    EXPECT_EQ(xml.channels[0].sampleRate, 10.0);
    EXPECT_EQ(xml.source, "Kawa field team");
}

TEST(StationFile, StationXmlKeepsItsElementsForACopy) {
    station::Station kw03 = station::twoChannels();
    // The escaped ampersand shows whether the element is kept as source text. If it were decoded
    // and kept as "&", a copy of it would no longer be well-formed XML.
    kw03.channels[0].extra = "<Sensor><Model>Trillium &amp; co</Model></Sensor>";
    const StationFile xml = parsed("kw03.xml", station::stationXml({kw03}, "1.1"));
    const rectool::StationEntry& entry = xml.stations.front();
    EXPECT_EQ(entry.networkStart, "<Network code=\"7A\">");
    EXPECT_EQ(entry.networkEnd, "</Network>");
    EXPECT_EQ(entry.stationStart, "<Station code=\"KW03\" startDate=\"2025-01-01T00:00:00Z\">");
    // Compared with its indentation and line ends, because the text is kept as it stood and not
    // rebuilt from the values read.
    EXPECT_EQ(entry.stationHead,
              "      <Latitude>-3.4567</Latitude>\n      <Longitude>36.789</Longitude>\n"
              "      <Elevation>1450.5</Elevation>\n      <Site>\n"
              "        <Name>Kawa ridge</Name>\n      </Site>\n");
    EXPECT_NE(xml.channels[0].element.find("<Model>Trillium &amp; co</Model>"), std::string::npos)
        << xml.channels[0].element;
    EXPECT_TRUE(xml.channels[0].element.starts_with(
        "      <Channel code=\"BHZ\" locationCode=\"00\" startDate=\"2025-01-01T00:00:00Z\">\n"));
}

TEST(StationFile, TellsTheFormsApartByTheirContent) {
    // A byte order mark and blanks before the root; a TOML file named .xml.
    const std::string xml = "\xEF\xBB\xBF\n  " + station::stationXml({station::twoChannels()});
    // Each file name suggests the other form, so these two lines fail if the ending of the name
    // decides.
    EXPECT_EQ(parsed("station.toml", xml).form, rectool::StationForm::stationXml);
    EXPECT_EQ(parsed("station.xml", station::twoChannelsToml()).form, rectool::StationForm::toml);
}

TEST(StationFile, ReadsTheDatesOfStationXmlInAnyZone) {
    station::Station kw03 = station::twoChannels();
    // 01:30 at an offset of +01:30 is midnight UTC, so the result is 1735689600000 plus 123 ms;
    // the remaining digits of the fraction are dropped.
    kw03.channels[0].start = "2025-01-01T01:30:00.123456+01:30";
    // No zone is given, and the time is taken as UTC: one day after the start, 1735689600000 +
    // 86400000.
    kw03.channels[0].end = "2025-01-02T00:00:00";
    // Hour 24 is the end of its day, so this is the same moment as midnight on 1 January 2025.
    kw03.channels[1].start = "2024-12-31T24:00:00Z";
    const StationFile xml = parsed("kw03.xml", station::stationXml({kw03}));
    EXPECT_EQ(xml.channels[0].start, 1735689600123);
    EXPECT_EQ(xml.channels[0].end, 1735776000000);
    EXPECT_EQ(xml.channels[1].start, 1735689600000);
}

// The texts are std::string because most are built by editing a valid file, and one holds a zero
// byte that would end a C string. `name` only labels a failure.
struct Refused {
    const char* name;
    std::string text;
    std::string message;
};

// Returns the valid TOML file with the first occurrence of `replaced` exchanged, so each case has
// a single fault. The string has to be long enough to hit the intended channel. If it is missing,
// the expectation reports it and replace() then throws, which ends the test.
std::string tomlWith(const std::string& replaced, const std::string& by) {
    std::string text = station::twoChannelsToml();
    const std::size_t at = text.find(replaced);
    EXPECT_NE(at, std::string::npos) << replaced;
    return text.replace(at, replaced.size(), by);
}

TEST(StationFile, RefusesTomlThatIsMalformedNamingTheLine) {
    const Refused refused[] = {
        {"empty", " \n\t\n", "s.toml: is empty: a station file is StationXML or TOML"},
        {"neither", "network: 7A\n",
         "s.toml:1: neither StationXML nor TOML: Error while parsing key-value pair: expected '=', "
         "saw ':'"},
        {"unknown_key", tomlWith("site =", "sites ="),
         "s.toml:8: unknown key \"sites\" of the station: the keys are network, station, "
         "location, latitude, longitude, elevation, site, channel"},
        {"unknown_channel_key", tomlWith("dip = 0\n", "dip = 0\ngain = 2\n"),
         "s.toml:25: unknown key \"gain\" of a channel: the keys are number, code, azimuth, dip, "
         "depth, sensitivity, sensitivity_frequency, units"},
        {"channel_twice", tomlWith("number = 2", "number = 1"),
         "s.toml:20: channel 1 is given twice, first at line 10"},
        {"code_twice", tomlWith("\"BHN\"", "\"BHZ\""),
         "s.toml:20: the code BHZ is given twice, first to channel 1 at line 10"},
        {"no_network", tomlWith("network = \"7A\"\n", ""),
         "s.toml:1: no network = \"...\": a station file needs it"},
        {"bad_network", tomlWith("\"7A\"", "\"7a\""),
         "s.toml:2: network \"7a\" is no code: a network code is 1 or 2 upper-case letters (A-Z) "
         "or digits"},
        {"bad_code", tomlWith("\"BHN\"", "\"BH\""),
         "s.toml:22: code \"BH\" is no code: a channel code is 3 upper-case letters (A-Z) or "
         "digits"},
        {"latitude_range", tomlWith("-3.4567", "-90.5"),
         "s.toml:5: latitude -90.5 is not from -90 to 90 degrees"},
        {"azimuth_range", tomlWith("azimuth = 0\ndip = 0", "azimuth = 360.5\ndip = 0"),
         "s.toml:23: azimuth 360.5 is not from 0 to 360 degrees"},
        {"sensitivity_zero", tomlWith("314572000", "0"),
         "s.toml:26: sensitivity 0 is not a finite number above 0"},
        {"sensitivity_negative", tomlWith("314572000", "-1.5"),
         "s.toml:26: sensitivity -1.5 is not a finite number above 0"},
        {"sensitivity_nan", tomlWith("314572000", "nan"),
         "s.toml:26: sensitivity nan is not a finite number above 0"},
        {"sensitivity_inf", tomlWith("314572000", "inf"),
         "s.toml:26: sensitivity inf is not a finite number above 0"},
        {"sensitivity_text", tomlWith("314572000", "\"high\""),
         "s.toml:26: sensitivity must be a number"},
        {"no_units", tomlWith("units = \"M/S\"\n\n", "\n"),
         "s.toml:10: channel 1: a sensitivity needs its sensitivity_frequency and its units"},
        {"units_alone", tomlWith("sensitivity = 314572000\n", ""),
         "s.toml:20: channel 2: sensitivity_frequency and units go with a sensitivity"},
        {"no_number", tomlWith("number = 2\n", ""),
         "s.toml:20: a [[channel]] needs its number = 1 to 8"},
        {"number_nine", tomlWith("number = 2", "number = 9"),
         "s.toml:21: number must be a channel's number, 1 to 8"},
        {"channel_table", "network = \"7A\"\nstation = \"KW03\"\n[channel]\nnumber = 1\n",
         "s.toml:3: the channels are [[channel]] tables"},
        {"binary", std::string("\x01\x02\0\xff", 4),
         "s.toml:1: neither StationXML nor TOML: Encountered invalid utf-8 sequence"},
    };
    for (const Refused& r : refused) {
        // The file name passed in opens each message, which is why the expected texts begin with
        // "s.toml".
        EXPECT_EQ(refusal("s.toml", r.text), r.message) << r.name;
    }
}

// The same edit as tomlWith() on the StationXML file, also on the first occurrence only and with
// the same exception when the string is not found.
std::string xmlWith(const std::string& replaced, const std::string& by) {
    std::string text = station::stationXml({station::twoChannels()});
    const std::size_t at = text.find(replaced);
    EXPECT_NE(at, std::string::npos) << replaced;
    return text.replace(at, replaced.size(), by);
}

TEST(StationFile, RefusesStationXmlThatIsMalformedNamingTheLineAndTheElement) {
    // These faults make the file as a whole unusable: broken XML, a wrong root, namespace or
    // version, or a missing code that leaves a network or channel without a name. A missing
    // version is reported as an empty one. Where the element has attributes, the message repeats
    // them, so that one channel among several can be told apart.
    const Refused refused[] = {
        {"not_well_formed", xmlWith("</Source>", "</Sauce>"),
         "s.xml:3: neither StationXML nor TOML: not well-formed XML: Start-end tags mismatch"},
        {"cut", "<FDSNStationXML",
         "s.xml:1: neither StationXML nor TOML: not well-formed XML: Error parsing start element "
         "tag"},
        {"other_root", "<?xml version=\"1.0\"?>\n<html><body/></html>\n",
         "s.xml:2: <html>: not a station file: its root is no <FDSNStationXML>"},
        {"other_namespace", xmlWith(station::kNamespace, "http://example.org/station"),
         "s.xml:2: <FDSNStationXML>: not a station file: its namespace is not "
         "http://www.fdsn.org/xml/station/1"},
        {"version_2", xmlWith("schemaVersion=\"1.2\"", "schemaVersion=\"2.0\""),
         "s.xml:2: <FDSNStationXML>: schemaVersion \"2.0\": rectool reads StationXML 1.0, 1.1 "
         "and 1.2"},
        {"no_version", xmlWith(" schemaVersion=\"1.2\"", ""),
         "s.xml:2: <FDSNStationXML>: schemaVersion \"\": rectool reads StationXML 1.0, 1.1 and "
         "1.2"},
        {"network_code", xmlWith("<Network code=\"7A\">", "<Network>"),
         "s.xml:5: <Network>: a <Network> needs its code"},
        {"channel_location", xmlWith(" locationCode=\"00\"", ""),
         "s.xml:8: <Channel code=\"BHZ\" startDate=\"2025-01-01T00:00:00Z\">: a <Channel> needs "
         "its code and its locationCode"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(refusal("s.xml", r.text), r.message) << r.name;
    }
}

TEST(StationFile, KeepsWhatIsWrongInAnEpochAsItsProblem) {
    // A bad value inside a channel does not refuse the file, unlike the faults in the test above.
    // The message goes into `problem` of that channel, and the first channel stays usable with an
    // empty one. The replaced string spans azimuth and dip so that it matches the second channel.
    const StationFile file = parsed("s.xml", xmlWith("<Azimuth>0</Azimuth><Dip>0</Dip>",
                                                     "<Azimuth>north</Azimuth><Dip>0</Dip>"));
    EXPECT_EQ(file.channels[0].problem, "");
    EXPECT_EQ(file.channels[1].problem,
              "s.xml:13: <Azimuth>north</Azimuth> of <Channel code=\"BHN\" locationCode=\"00\" "
              "startDate=\"2025-01-01T00:00:00Z\"> is not a number");
    const Refused problems[] = {
        {"sensitivity", xmlWith("<Value>314572000</Value>", "<Value>-3</Value>"),
         "s.xml:14: <Value>-3</Value> of <Channel code=\"BHN\" locationCode=\"00\" "
         "startDate=\"2025-01-01T00:00:00Z\"> is not a finite number above 0"},
        {"date",
         [] {
             station::Station kw03 = station::twoChannels();
             // The date has the right shape but names a day that does not exist, so checking the
             // digits alone would let it through.
             kw03.channels[1].start = "2025-02-30T00:00:00Z";
             return station::stationXml({kw03});
         }(),
         "s.xml:12: <Channel code=\"BHN\" locationCode=\"00\" startDate=\"2025-02-30T00:00:00Z\">: "
         "startDate \"2025-02-30T00:00:00Z\" is not a date and time (2024-01-01T00:00:00Z)"},
    };
    for (const Refused& p : problems) {
        // parsed() also expects the file to be accepted, so each case checks both that the file is
        // read and that the channel carries its message.
        EXPECT_EQ(parsed("s.xml", p.text).channels[1].problem, p.message) << p.name;
    }
}

}  // namespace
