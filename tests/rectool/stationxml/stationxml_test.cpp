// `rectool stationxml` end to end: the document of a TOML file, whole;
// valid under the FDSN schema (read by xmllint) with the spans and rates
// of a two-file timeline; StationXML in, the same facts and elements out;
// and its refusals, each with its message and status 1, nothing written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rectool/station/station_file.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/station_files.h"
#include "support/dir_snapshot.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kXmllint = RECTOOL_XMLLINT;
// 2023-11-14T22:13:20Z, the document's Created.
const std::string kCreated = "SOURCE_DATE_EPOCH=1700000000";

class StationXml : public testing::Test {
  protected:
    void SetUp() override {
        // Two recordings of one timeline, a gap of 10 s between them.
        Series first;
        // At 10 samples per second a block of 20 samples lasts 2 s. These three blocks run from
        // 10:00:00 to 10:00:06, the second file starts 10 s later at 10:00:16, and its two blocks
        // end at 10:00:20. The dates expected in the tests follow from these sums.
        first.blocks(3, 20).save(dir_.file("a.rec"));
        Series(first.next() + 10000).blocks(2, 20).save(dir_.file("b.rec"));
        writeText(dir_.file("kw03.toml"), station::twoChannelsToml());
    }

    // The program runs in the temporary directory, so file names in args are relative to it.
    // kCreated pins the Created element, without which a whole document could not be compared from
    // one run to the next.
    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), RECTOOL_BINARY);
        return runProgram(args, dir_.path(), {kCreated});
    }

    TempDir dir_;
};

// The document of the tests' TOML file over the timeline: its first sample
// at 2025-12-01T10:00:00Z, its last at 10:00:19.9.
const std::string kFromToml = R"(<?xml version="1.0" encoding="UTF-8"?>
<FDSNStationXML xmlns="http://www.fdsn.org/xml/station/1" schemaVersion="1.2">
  <Source>7A</Source>
  <Module>rectool @VERSION@</Module>
  <Created>2023-11-14T22:13:20.000Z</Created>
  <Network code="7A">
    <Station code="KW03" startDate="2025-12-01T10:00:00.000Z" endDate="2025-12-01T10:00:20.000Z">
      <Latitude>-3.4567</Latitude>
      <Longitude>36.789</Longitude>
      <Elevation>1450.5</Elevation>
      <Site>
        <Name>Kawa ridge</Name>
      </Site>
      <Channel code="BHZ" locationCode="00" startDate="2025-12-01T10:00:00.000Z" endDate="2025-12-01T10:00:20.000Z">
        <Latitude>-3.4567</Latitude>
        <Longitude>36.789</Longitude>
        <Elevation>1450.5</Elevation>
        <Depth>1.5</Depth>
        <Azimuth>0</Azimuth>
        <Dip>-90</Dip>
        <SampleRate>10</SampleRate>
        <Response>
          <InstrumentSensitivity>
            <Value>629145000</Value>
            <Frequency>1</Frequency>
            <InputUnits>
              <Name>M/S</Name>
            </InputUnits>
            <OutputUnits>
              <Name>COUNTS</Name>
            </OutputUnits>
          </InstrumentSensitivity>
        </Response>
      </Channel>
      <Channel code="BHN" locationCode="00" startDate="2025-12-01T10:00:00.000Z" endDate="2025-12-01T10:00:20.000Z">
        <Latitude>-3.4567</Latitude>
        <Longitude>36.789</Longitude>
        <Elevation>1450.5</Elevation>
        <Depth>1.5</Depth>
        <Azimuth>0</Azimuth>
        <Dip>0</Dip>
        <SampleRate>10</SampleRate>
        <Response>
          <InstrumentSensitivity>
            <Value>314572000</Value>
            <Frequency>1</Frequency>
            <InputUnits>
              <Name>M/S</Name>
            </InputUnits>
            <OutputUnits>
              <Name>COUNTS</Name>
            </OutputUnits>
          </InstrumentSensitivity>
        </Response>
      </Channel>
    </Station>
  </Network>
</FDSNStationXML>
)";

// Keeps kFromToml independent of the version built. The text has to hold the mark: without it find
// gives npos and replace throws std::out_of_range.
std::string withVersion(std::string text) {
    const std::string mark = "@VERSION@";
    return text.replace(text.find(mark), mark.size(), REC2TXT_VERSION);
}

// The two recordings share one span, so each channel appears once and the gap leaves no trace. The
// endDate is one sample period past the last sample: 10:00:19.9 plus 0.1 s gives 10:00:20.
TEST_F(StationXml, WritesTheStationAndEachChannelOverTheTimelinesSpan) {
    const RunResult made =
        run({"stationxml", "--station-file", "kw03.toml", "a.rec", "b.rec", "-o", "kw03.xml"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(readText(dir_.file("kw03.xml")), withVersion(kFromToml));
    // The codes options and the place give the same, the facts of the
    // channels left out.
    const RunResult options =
        run({"stationxml", "--network", "7A", "--station", "KW03", "--location", "00",
             "--channel-codes", "BHZ,BHN", "--latitude", "-3.4567", "--longitude", "36.789",
             "--elevation", "1450.5", "a.rec", "b.rec", "-o", "-"});
    ASSERT_EQ(options.status, 0) << options.err;
    // No option here gives a site name, so the station's code is expected in its place.
    EXPECT_NE(options.out.find("      <Site>\n        <Name>KW03</Name>\n      </Site>\n"
                               "      <Channel code=\"BHZ\" locationCode=\"00\""),
              std::string::npos)
        << options.out;
    // Depth is followed directly by SampleRate, and that by the end of the channel, which shows
    // that Azimuth, Dip and Response are absent and not written as zero or empty.
    EXPECT_NE(options.out.find("        <Depth>0</Depth>\n        <SampleRate>10</SampleRate>\n"
                               "      </Channel>\n"),
              std::string::npos);
}

// What the schema says of a document, by xmllint; skipped without the
// schema, which the project does not hold (REC2TXT_STATIONXML_SCHEMA names
// it, relative to the project or whole).
void expectValid(const std::string& document) {
    // GTEST_SKIP and ASSERT_TRUE return from this function only: the calling test goes on after
    // the call, though it is already marked as skipped or failed.
    const char* named = std::getenv("REC2TXT_STATIONXML_SCHEMA");
    if (named == nullptr || *named == '\0') {
        GTEST_SKIP() << "REC2TXT_STATIONXML_SCHEMA names no schema: the document is not validated";
    }
    if (kXmllint.empty()) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    fs::path schema = named;
    // A relative name counts from REC2TXT_SOURCE_DIR, not from the directory the tests are started
    // in.
    if (schema.is_relative()) {
        schema = fs::path(REC2TXT_SOURCE_DIR) / schema;
    }
    ASSERT_TRUE(fs::exists(schema)) << schema;
    const RunResult lint =
        runProgram({kXmllint, "--noout", "--schema", schema.string(), document}, ".");
    EXPECT_EQ(lint.status, 0) << lint.err;
    // xmllint gives its verdict on standard error for valid documents too, so err is not expected
    // to be empty. Comparing it whole also catches a warning printed beside the verdict.
    EXPECT_EQ(lint.err, document + " validates\n");
}

TEST_F(StationXml, IsValidUnderTheSchemaFromEitherForm) {
    station::Station kw03 = station::twoChannels();
    // The document made from the TOML file has no such element, so the second pass also validates
    // content taken from the input.
    kw03.channels[0].extra = "<Type>CONTINUOUS</Type>";
    writeText(dir_.file("in.xml"), station::stationXml({kw03}, "1.1"));
    for (const char* file : {"kw03.toml", "in.xml"}) {
        SCOPED_TRACE(file);
        const RunResult made =
            run({"stationxml", "--station-file", file, "a.rec", "b.rec", "-o", "out.xml"});
        ASSERT_EQ(made.status, 0) << made.err;
        // Both passes write out.xml, so each document is checked before the next run replaces it.
        expectValid(dir_.file("out.xml"));
    }
}

TEST_F(StationXml, CopiesTheElementsOfStationXmlWithTheirEpochs) {
    station::Station kw03 = station::twoChannels();
    kw03.channels[0].end = "2025-12-01T10:00:10Z";
    kw03.channels[0].tail = "<Sensor><Description>Broadband &amp; low noise</Description></Sensor>";
    // Copied after the end and the tail are set, so both epochs carry the same Sensor. The first
    // ends where the second starts, at 10:00:10, inside the gap between the recordings; the empty
    // end leaves the second open.
    station::Epoch later = kw03.channels[0];
    later.start = "2025-12-01T10:00:10Z";
    later.end = "";
    kw03.channels.push_back(later);
    // 1.1's StorageFormat, which 1.2 has no more.
    kw03.channels[1].extra = "<StorageFormat>Steim2</StorageFormat>";
    const std::string input = station::stationXml({kw03}, "1.1");
    writeText(dir_.file("in.xml"), input);
    const RunResult made =
        run({"stationxml", "--station-file", "in.xml", "a.rec", "b.rec", "-o", "out.xml"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string output = readText(dir_.file("out.xml"));
    // The input's own Source is kept, while a document made from TOML holds the network code
    // there.
    EXPECT_NE(output.find("<Source>Kawa field team</Source>"), std::string::npos);
    EXPECT_EQ(output.find("StorageFormat"), std::string::npos);

    std::string why;
    const auto in = rectool::parseStationFile("in.xml", input, why);
    const auto out = rectool::parseStationFile("out.xml", output, why);
    ASSERT_TRUE(in && out) << why;
    ASSERT_EQ(out->stations.size(), 1U);
    const rectool::StationEntry& was = in->stations.front();
    const rectool::StationEntry& is = out->stations.front();
    EXPECT_EQ(is.stationStart, was.stationStart);
    EXPECT_EQ(is.stationHead, was.stationHead);
    EXPECT_EQ(is.networkStart, was.networkStart);
    // Each channel's epochs, in the order of the recording's channels.
    ASSERT_EQ(out->channels.size(), 3U);
    // Output epoch k comes from input channel order[k]. The later epoch was appended behind the
    // second channel, but the output groups epochs by channel, so its entry 1 is the input's entry
    // 2.
    const std::size_t order[] = {0, 2, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        const rectool::ChannelEpoch& a = in->channels[order[k]];
        const rectool::ChannelEpoch& b = out->channels[k];
        EXPECT_EQ(b.code, a.code);
        EXPECT_EQ(b.start, a.start);
        EXPECT_EQ(b.end, a.end);
        EXPECT_EQ(b.sampleRate, a.sampleRate);
        EXPECT_EQ(b.sensitivity, a.sensitivity);
        EXPECT_EQ(b.azimuth, a.azimuth);
        EXPECT_EQ(b.dip, a.dip);
        EXPECT_EQ(b.depth, a.depth);
        // The element text is compared for the first channel's two epochs only. The third entry is
        // the channel that lost its StorageFormat, so its text differs from the input.
        if (k < 2) {
            EXPECT_EQ(b.element, a.element);
        }
    }
    expectValid(dir_.file("out.xml"));
}

TEST_F(StationXml, RefusesWhatItCannotWriteWithOneMessage) {
    // Gives a latitude but no longitude or elevation, so the message has to name just the two that
    // are lacking.
    writeText(dir_.file("bare.toml"),
              "network = \"7A\"\nstation = \"KW03\"\nlatitude = 1\n"
              "[[channel]]\nnumber = 1\ncode = \"BHZ\"\n"
              "[[channel]]\nnumber = 2\ncode = \"BHN\"\n");
    Series().save(dir_.file("empty.rec"));
    struct Refused {
        std::vector<std::string> args;
        std::string message;
    };
    // The same lack is worded by where the place came from: the file to complete, or the options
    // to give. The case of latitude 91 also lacks longitude and elevation yet expects the range
    // message, so the range has to be checked first. The last two cases name an input as the
    // output.
    const Refused refused[] = {
        {{"--station-file", "bare.toml", "a.rec"},
         "StationXML needs the station's longitude and elevation: give them in bare.toml"},
        {{"--latitude", "1", "a.rec"},
         "StationXML needs the station's longitude and elevation: give them with --latitude, "
         "--longitude and --elevation"},
        {{"--station-file", "kw03.toml", "--elevation", "3", "a.rec"},
         "--elevation goes without --station-file, whose file gives the place"},
        {{"--latitude", "91", "a.rec"}, "--latitude 91 is not from -90 to 90 degrees"},
        {{"--latitude", "1", "--longitude", "2", "--elevation", "3", "empty.rec"},
         "the recordings hold no sample, and StationXML describes a span of them"},
        {{"--station-file", "kw03.toml", "a.rec", "-o", "kw03.toml"},
         "kw03.toml: the output is the station file"},
        {{"--latitude", "1", "--longitude", "2", "--elevation", "3", "a.rec", "-o", "a.rec"},
         "a.rec: the output is the recording"},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> args = {"stationxml"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        // Cases with an output of their own keep it. The others get out.xml, so a document written
        // despite the refusal would show in the snapshot.
        if (std::find(args.begin(), args.end(), "-o") == args.end()) {
            args.insert(args.end(), {"-o", "out.xml"});
        }
        SCOPED_TRACE(r.message);
        const DirSnapshot before = snapshot(dir_.path());
        // The new variable's name already hides the member function within its own initializer,
        // hence this->.
        const RunResult run = this->run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "rectool: " + r.message + "\n");
        EXPECT_EQ(snapshot(dir_.path()), before);
    }
}

}  // namespace
