// A station file through the real program: a TOML file and a StationXML
// file of the same facts give the same codes in miniSEED (read back by
// mseed2sac), the same SAC header (read by the tests' reader), the same
// csv columns, page labels and JSON; each refusal says why with status 1
// and writes nothing; an option over a TOML file is noted.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/field_checks.h"
#include "rectool/support/readme_session.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/sac_reader.h"
#include "rectool/support/station_files.h"
#include "support/dir_snapshot.h"
#include "support/text_file.h"

namespace {

// Runs rectool on a small recording with a TOML and a StationXML file of the same station and
// compares what comes out. The fixture writes all three files to a temporary directory, run starts
// the program there, and traceOf and samplesOf supply the values that SAC and miniSEED output is
// checked against. A table of refusals is then tried on a list of commands, with a snapshot of the
// directory before and after. The path below may be empty, and the tests that read miniSEED back
// are skipped in that case.
const std::string kMseed2sac = RECTOOL_MSEED2SAC;

// 2 channels at 10 per second from 2025-12-01T10:00:00Z: 60 samples each.
class StationOutputs : public testing::Test {
  protected:
    void SetUp() override {
        // Three blocks of 20 samples at 10 per second make six seconds, so the last sample is at
        // 10:00:05.900. The expected samples and the epoch refusals below depend on this.
        Series().blocks(3, 20).save(dir_.file("day.rec"));
        writeText(dir_.file("kw03.toml"), station::twoChannelsToml());
        writeText(dir_.file("kw03.xml"), station::stationXml({station::twoChannels()}));
    }

    // The program runs inside the directory, so arguments are bare file names and messages repeat
    // them without a path.
    RunResult run(const std::vector<std::string>& args) { return runRectool(args, dir_.path()); }

    TempDir dir_;
};

// What a SAC file of channel c holds: the codes and the station's words.
rectool::SacTrace traceOf(std::int32_t channel) {
    rectool::SacTrace trace{"7A", "KW03", "00", channel == 1 ? "BHZ" : "BHN", kTen, 10};
    trace.latitude = -3.4567;
    trace.longitude = 36.789;
    trace.elevation = 1450.5;
    trace.depth = 1.5;
    trace.azimuth = 0;
    // SAC counts the inclination from the vertical, while a station file's dip counts from the
    // horizontal, so the expected value is dip plus 90: BHZ with dip -90 gives 0 and BHN with dip
    // 0 gives 90.
    trace.inclination = channel == 1 ? 0 : 90;
    return trace;
}

// The values come from the same function of index and channel that fills the recording. The 60
// must follow the block sizes in SetUp.
std::vector<std::int16_t> samplesOf(std::int32_t channel) {
    std::vector<std::int16_t> samples;
    for (std::int64_t i = 0; i < 60; ++i) {
        samples.push_back(Series::valueOf(i, channel));
    }
    return samples;
}

TEST_F(StationOutputs, SacFilesCarryTheCodesPlaceAndOrientation) {
    // Both rounds use the same output names, such as BHZ.1.sac, so each run's files are read
    // before the next run starts.
    for (const char* file : {"kw03.toml", "kw03.xml"}) {
        SCOPED_TRACE(file);
        const RunResult sac = run({"export", "--format", "sac", "--station-file", file,
                                   "--output-pattern", "{code}.{segment}.sac", "day.rec"});
        ASSERT_EQ(sac.status, 0) << sac.err;
        // A station file without options over it gives no note, so the error stream must stay
        // empty.
        EXPECT_EQ(sac.err, "");
        for (const std::int32_t channel : {1, 2}) {
            const rectool::SacTrace trace = traceOf(channel);
            std::string why;
            const auto read = sac::read(dir_.file(trace.channel + ".1.sac"), why);
            ASSERT_TRUE(read) << why;
            field::expectSacHeaderAndSamples(*read, trace, samplesOf(channel));
            field::expectSacUndefinedElsewhere(*read, trace);
        }
    }
}

TEST_F(StationOutputs, MiniSeedCarriesTheCodes) {
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac is not installed";
    }
    for (const char* file : {"kw03.toml", "kw03.xml"}) {
        SCOPED_TRACE(file);
        const RunResult mseed = run(
            {"export", "--format", "mseed", "--station-file", file, "-o", "day.mseed", "day.rec"});
        ASSERT_EQ(mseed.status, 0) << mseed.err;
        const std::string bytes = readText(dir_.file("day.mseed"));
        // The reader gets a view of the bytes held by the string, which must therefore outlive the
        // call.
        const std::vector<sac::File> files = field::throughMseed2sac(
            kMseed2sac, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        ASSERT_EQ(files.size(), 2U);
        for (const sac::File& read : files) {
            EXPECT_EQ(read.field(sac::KNETWK), "7A");
            EXPECT_EQ(read.field(sac::KSTNM), "KW03");
            EXPECT_EQ(read.field(sac::KHOLE), "00");
            // No order of the files is assumed, so the channel is found from the code. Any code
            // but BHZ is taken for channel 2, and the next check then demands BHN of it.
            const std::int32_t channel = read.field(sac::KCMPNM) == "BHZ" ? 1 : 2;
            EXPECT_EQ(read.field(sac::KCMPNM), traceOf(channel).channel);
            EXPECT_EQ(field::samplesOf(read), samplesOf(channel));
        }
    }
}

#ifdef REC2TXT_HAVE_MSEED
// The archive's day files: their paths take the station's codes, and so do
// their records, the same from either form, byte for byte.
TEST_F(StationOutputs, ArchiveNamesAndFillsItsDayFilesByTheCodes) {
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac is not installed";
    }
    // The word serves both as the extension of the station file and as the directory of the
    // archive, so the two archives lie side by side.
    for (const char* root : {"toml", "xml"}) {
        const RunResult archived = run({"archive", "--no-progress", "--station-file",
                                        std::string("kw03.") + root, root, "day.rec"});
        ASSERT_EQ(archived.status, 0) << archived.err;
        EXPECT_EQ(archived.err, "");
    }
    const DirSnapshot archive = snapshot(dir_.file("toml"));
    // Snapshot paths do not include the root's own name, so equal maps mean equal paths as well as
    // equal bytes.
    EXPECT_EQ(snapshot(dir_.file("xml")), archive);
    std::vector<std::string> made;
    for (const auto& [path, bytes] : archive) {
        // Directories are marked by this text in place of contents and are left out of the list of
        // files.
        if (bytes != "<dir>") {
            made.push_back(path);
        }
    }
    // December 1 is day 335 of 2025, as 334 days come before it. Each day file has a lock file
    // beside it that stays after the run; its leading dot sorts before the 7, so it comes first.
    EXPECT_EQ(made, (std::vector<std::string>{"2025/7A/KW03/BHN.D/.7A.KW03.00.BHN.D.2025.335.lock",
                                              "2025/7A/KW03/BHN.D/7A.KW03.00.BHN.D.2025.335",
                                              "2025/7A/KW03/BHZ.D/.7A.KW03.00.BHZ.D.2025.335.lock",
                                              "2025/7A/KW03/BHZ.D/7A.KW03.00.BHZ.D.2025.335"}));
    for (const std::int32_t channel : {1, 2}) {
        const std::string code = traceOf(channel).channel;
        const std::string day =
            "toml/2025/7A/KW03/" + code + ".D/7A.KW03.00." + code + ".D.2025.335";
        // The two archives were found equal above, so reading back the one made from TOML is
        // enough.
        const std::vector<sac::File> files =
            field::throughMseed2sac(kMseed2sac, readFile(dir_.file(day)));
        ASSERT_EQ(files.size(), 1U);
        EXPECT_EQ(files[0].field(sac::KNETWK), "7A");
        EXPECT_EQ(files[0].field(sac::KSTNM), "KW03");
        EXPECT_EQ(files[0].field(sac::KHOLE), "00");
        EXPECT_EQ(files[0].field(sac::KCMPNM), code);
        EXPECT_EQ(field::samplesOf(files[0]), samplesOf(channel));
    }
}

// The station file is no output of a later hour either, whose name the
// run's first look does not see.
TEST_F(StationOutputs, NoMiniSeedFileOfALaterHourIsTheStationFile) {
    // Starting two seconds before ten, the 40 samples last four seconds and cross the hour: the
    // first block belongs to hour 09 and the second to hour 10.
    Series(kTen - 2000).blocks(2, 20).save(dir_.file("hours.rec"));
    // The station file has the very name that the pattern gives to the second hour. The format is
    // told by the contents, so the extension does not matter.
    writeText(dir_.file("10.mseed"), station::twoChannelsToml());
    const RunResult refused = run({"export", "--format", "mseed", "--station-file", "10.mseed",
                                   "--output-pattern", "{hour}.mseed", "hours.rec"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "rectool: 10.mseed: the output is the station file\n");
    // The refusal must come before the output is opened for writing, or the user's station file
    // would be lost.
    EXPECT_TRUE(readText(dir_.file("10.mseed")) == station::twoChannelsToml());
}
#endif

TEST_F(StationOutputs, TablesAndPagesNameTheChannelsByTheirCodes) {
    for (const char* file : {"kw03.toml", "kw03.xml"}) {
        SCOPED_TRACE(file);
        const RunResult csv =
            run({"export", "--station-file", file, "--end", "10:00:00.2", "day.rec"});
        ASSERT_EQ(csv.status, 0) << csv.err;
        EXPECT_EQ(csv.out,
                  "time,7A.KW03.00.BHZ,7A.KW03.00.BHN\n"
                  "2025-12-01T10:00:00.000Z,-25,-1000\n"
                  "2025-12-01T10:00:00.100Z,-24,-963\n");
        // Without a time column the header is the channel's name alone. Selecting channel 2 must
        // bring BHN, not the first code of the file.
        const RunResult tsv = run({"export", "--format", "tsv", "--channels", "2", "--time", "none",
                                   "--station-file", file, "--end", "10:00:00.1", "day.rec"});
        EXPECT_EQ(tsv.out, "7A.KW03.00.BHN\n-1000\n");

        const RunResult view = run({"view", "--station-file", file, "day.rec", "-o", "day.html"});
        ASSERT_EQ(view.status, 0) << view.err;
        const std::string page = readText(dir_.file("day.html"));
        EXPECT_NE(page.find("<title>7A.KW03, day.rec</title>"), std::string::npos);
        EXPECT_NE(page.find("<h1>7A.KW03, day.rec</h1>"), std::string::npos);
        EXPECT_NE(page.find("<figcaption>7A.KW03.00.BHZ <span"), std::string::npos);
        EXPECT_NE(page.find("<figcaption>7A.KW03.00.BHN <span"), std::string::npos);
        // The rows are matched as one run of text, which checks their order and the units as well
        // as the values.
        EXPECT_NE(page.find("<tr><th>latitude</th><td>-3.4567 degrees</td></tr>\n"
                            "<tr><th>longitude</th><td>36.789 degrees</td></tr>\n"
                            "<tr><th>elevation</th><td>1450.5 m</td></tr>\n"
                            "<tr><th>channel 1</th><td>7A.KW03.00.BHZ, azimuth 0, dip -90, "
                            "depth 1.5, 629145000 counts per M/S at 1 Hz</td></tr>\n"),
                  std::string::npos);
        // The command of a page of a zoomed window names the station too.
        EXPECT_NE(page.find(std::string("\"command\":\"rectool view day.rec --station-file ") +
                            file + "\""),
                  std::string::npos);
        const RunResult day =
            run({"view", "--day-plot", "--station-file", file, "day.rec", "-o", "lines.html"});
        ASSERT_EQ(day.status, 0) << day.err;
        const std::string lines = readText(dir_.file("lines.html"));
        EXPECT_NE(lines.find("<h1>7A.KW03, day.rec · day plot</h1>"), std::string::npos);
        EXPECT_NE(lines.find("<figcaption>7A.KW03.00.BHN <span"), std::string::npos);
    }
    // Without a station file or a code the names stay those of the numbers.
    const RunResult csv = run({"export", "--end", "10:00:00.1", "day.rec"});
    // The short names ch1 and ch2 must stay when no station is given, so that plain exports do not
    // pick up the default codes.
    EXPECT_EQ(csv.out, "time,ch1,ch2\n2025-12-01T10:00:00.000Z,-25,-1000\n");
}

// The report's lines but those that say where the facts came from.
std::string withoutSource(const std::string& report) {
    std::string kept;
    for (const std::string& line : linesOf(report)) {
        if (line.find("\"station_file\"") == std::string::npos &&
            line.find("\"form\"") == std::string::npos &&
            line.find("\"mapping\"") == std::string::npos &&
            line.find("  station file ") == std::string::npos) {
            kept += line + "\n";
        }
    }
    return kept;
}

TEST_F(StationOutputs, InfoReportsTheStationTheSameFromEitherForm) {
    const RunResult toml = run({"info", "--station-file", "kw03.toml", "day.rec"});
    ASSERT_EQ(toml.status, 0) << toml.err;
    // The expected text begins with the line before the station and ends with the gaps line, so
    // the place of the section in the report is checked too.
    EXPECT_NE(toml.out.find("  trailing bytes    0\n"
                            "Station\n"
                            "  codes             7A.KW03, location \"00\"\n"
                            "  station file      kw03.toml (TOML), channels matched by channel "
                            "number\n"
                            "  site              Kawa ridge\n"
                            "  latitude          -3.4567\n"
                            "  longitude         36.789\n"
                            "  elevation         1450.5 m\n"
                            "  channel 1         7A.KW03.00.BHZ, depth 1.5 m, azimuth 0, dip -90, "
                            "sensitivity 629145000 counts per M/S at 1 Hz\n"
                            "  channel 2         7A.KW03.00.BHN, depth 1.5 m, azimuth 0, dip 0, "
                            "sensitivity 314572000 counts per M/S at 1 Hz\n"
                            "Gaps: 0\n"),
              std::string::npos)
        << toml.out;
    const RunResult xml = run({"info", "--station-file", "kw03.xml", "day.rec"});
    EXPECT_NE(xml.out.find("  station file      kw03.xml (StationXML), channels matched by "
                           "document order\n"),
              std::string::npos);
    // This covers all the other facts of the XML report, so only its source line needs a check of
    // its own.
    EXPECT_EQ(withoutSource(xml.out), withoutSource(toml.out));

    const RunResult json = run({"info", "--json", "--station-file", "kw03.toml", "day.rec"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The brace is part of the search because the object holds a plain \"station\" key as well,
    // which has a string as its value.
    const std::size_t at = json.out.find("      \"station\": {");
    ASSERT_NE(at, std::string::npos) << json.out;
    // The cut runs up to the key that follows the object, so an extra member at its end would be
    // noticed.
    EXPECT_EQ(json.out.substr(at, json.out.find("      \"blocks\"") - at),
              R"(      "station": {
        "network": "7A",
        "station": "KW03",
        "location": "00",
        "latitude": -3.4567,
        "longitude": 36.789,
        "elevation": 1450.5,
        "site": "Kawa ridge",
        "station_file": "kw03.toml",
        "form": "TOML",
        "mapping": "by channel number",
        "channels": [
          {
            "channel": 1,
            "code": "BHZ",
            "name": "7A.KW03.00.BHZ",
            "latitude": -3.4567,
            "longitude": 36.789,
            "elevation": 1450.5,
            "depth": 1.5,
            "azimuth": 0.0,
            "dip": -90.0,
            "sensitivity": {
              "value": 629145000.0,
              "frequency": 1.0,
              "input_units": "M/S",
              "output_units": "COUNTS"
            }
          },
          {
            "channel": 2,
            "code": "BHN",
            "name": "7A.KW03.00.BHN",
            "latitude": -3.4567,
            "longitude": 36.789,
            "elevation": 1450.5,
            "depth": 1.5,
            "azimuth": 0.0,
            "dip": 0.0,
            "sensitivity": {
              "value": 314572000.0,
              "frequency": 1.0,
              "input_units": "M/S",
              "output_units": "COUNTS"
            }
          }
        ]
      },
)");
    const RunResult xmlJson = run({"info", "--json", "--station-file", "kw03.xml", "day.rec"});
    EXPECT_EQ(withoutSource(xmlJson.out), withoutSource(json.out));
    // A timeline's report has it too.
    const RunResult merged =
        run({"info", "--merge", "--json", "--station-file", "kw03.xml", "day.rec"});
    // In a merged report the object is indented by four spaces where the report of a single file
    // has six.
    EXPECT_NE(merged.out.find("    \"station\": {\n      \"network\": \"7A\",\n"),
              std::string::npos)
        << merged.out;
}

TEST_F(StationOutputs, AnOptionOverTheTomlFileIsNotedOnce) {
    const RunResult csv = run({"export", "--station-file", "kw03.toml", "--station", "KW04",
                               "--end", "10:00:00.1", "day.rec"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The whole error stream is compared, so a second copy of the note would fail the test.
    EXPECT_EQ(csv.err, "rectool: --station KW04 stands over the station code KW03 of kw03.toml\n");
    EXPECT_EQ(csv.out, "time,7A.KW04.00.BHZ,7A.KW04.00.BHN\n2025-12-01T10:00:00.000Z,-25,-1000\n");
    // Two recordings are named here, and the note must still come once for the run and not once
    // for each of them.
    const RunResult info = run({"info", "--no-samples", "--station-file", "kw03.toml", "--station",
                                "KW04", "day.rec", "day.rec"});
    EXPECT_EQ(info.err, "rectool: --station KW04 stands over the station code KW03 of kw03.toml\n");
    // The codes options alone name the channels too, the unset ones by default.
    const RunResult codes = run({"export", "--network", "Z9", "--end", "10:00:00.1", "day.rec"});
    // Only the network was given, so the station is the default STA, the location is empty and the
    // channels are BH1 and BH2.
    EXPECT_EQ(codes.out, "time,Z9.STA..BH1,Z9.STA..BH2\n2025-12-01T10:00:00.000Z,-25,-1000\n");
}

// One case of the table: a station file's text, options to go with it, and the message that every
// command must give for it.
struct Refusal {
    const char* name;
    std::string station;  // the file kw.txt, or none when empty
    // These are put in front of the station file option, right after the command's name.
    std::vector<std::string> options;
    // Held without the program's name in front and the line end, which the test adds.
    std::string message;
};

// Replaces the first match only, so a change to the sample rate touches BHZ and leaves BHN alone.
// The text sought must occur, as replace throws when find has returned npos.
std::string xmlWith(const std::string& replaced, const std::string& by) {
    std::string text = station::stationXml({station::twoChannels()});
    return text.replace(text.find(replaced), replaced.size(), by);
}

// The file is named kw.txt in all cases, so its form has to be told from the contents. The first
// case cuts the TOML text before its second channel table. The unknown key is appended at the end
// of the text, where it falls into the last channel table, and so the message calls it a key of a
// channel.
const Refusal kRefusals[] = {
    {"missing_channel",
     station::twoChannelsToml().substr(
         0, station::twoChannelsToml().find("\n[[channel]]\nnumber = 2")),
     {},
     "kw.txt: channel 2 of the recording is not described: the file describes channel 1"},
    {"rate",
     xmlWith("<SampleRate>10</SampleRate>", "<SampleRate>20</SampleRate>"),
     {},
     "kw.txt:8: <Channel code=\"BHZ\" locationCode=\"00\" startDate=\"2025-01-01T00:00:00Z\">: "
     "channel 1 (7A.KW03.00.BHZ) is at 20 samples per second, and the recording at 10"},
    {"epoch_starts_late",
     [] {
         station::Station late = station::twoChannels();
         // One second after the first sample, so the sample at 10:00:00.000 has no epoch.
         late.channels[1].start = "2025-12-01T10:00:01Z";
         return station::stationXml({late});
     }(),
     {},
     "kw.txt:12: <Channel code=\"BHN\" locationCode=\"00\" startDate=\"2025-12-01T10:00:01Z\">: "
     "channel 2 (7A.KW03.00.BHN): no epoch holds the recording's first sample, "
     "2025-12-01T10:00:00.000Z: its epochs are from 2025-12-01T10:00:01.000Z on"},
    {"epoch_ends_early",
     [] {
         station::Station early = station::twoChannels();
         // The epoch ends at 5.000 seconds, while the last of the 60 samples is at 59 times 100
         // milliseconds, or 5.900.
         early.channels[0].end = "2025-12-01T10:00:05Z";
         return station::stationXml({early});
     }(),
     {},
     "kw.txt:8: <Channel code=\"BHZ\" locationCode=\"00\" startDate=\"2025-01-01T00:00:00Z\">: "
     "channel 1 (7A.KW03.00.BHZ): its epochs end at 2025-12-01T10:00:05.000Z, and the recording "
     "goes on to 2025-12-01T10:00:05.900Z"},
    {"neither_form",
     "{\"network\": \"7A\"}\n",
     {},
     "kw.txt:1: neither StationXML nor TOML: Error while parsing root table: expected keys, "
     "tables, whitespace or comments, saw '{'"},
    {"malformed_xml",
     xmlWith("</Site>", "</Sight>"),
     {},
     "kw.txt:7: neither StationXML nor TOML: not well-formed XML: Start-end tags mismatch"},
    {"unknown_key",
     station::twoChannelsToml() + "gain = 3\n",
     {},
     "kw.txt:29: unknown key \"gain\" of a channel: the keys are number, code, azimuth, dip, "
     "depth, sensitivity, sensitivity_frequency, units"},
    {"several_stations",
     [] {
         station::Station other = station::twoChannels();
         // The network stays 7A for both, so the two differ in the station code alone.
         other.code = "KW04";
         return station::stationXml({station::twoChannels(), other});
     }(),
     {},
     "kw.txt: describes several stations, 7A.KW03, 7A.KW04: pick one with --network and "
     "--station"},
    {"no_such_code",
     station::stationXml({station::twoChannels()}),
     {"--channel-codes", "BHZ,BHE"},
     "--channel-codes gives BHE to channel 2, and kw.txt has no channel BHE: it has 00.BHZ, "
     "00.BHN"},
    {"no_file", "", {}, "--station-file kw.txt: cannot be read: No such file or directory"},
};

TEST_F(StationOutputs, RefusesWithOneMessageAndStatusOneBeforeWritingAnything) {
    // Each command is written without a station option and needs at least two words, since the
    // loop reads the second one for its trace. Between them they cover each output format, single
    // and merged input, reports and pages.
    const std::vector<std::vector<std::string>> commands = {
        {"export", "--format", "mseed", "-o", "out.mseed", "day.rec"},
        {"export", "--format", "sac", "day.rec"},
        {"export", "-o", "out.csv", "day.rec"},
        {"info", "day.rec"},
        {"info", "--merge", "--json", "day.rec", "day.rec"},
        {"view", "day.rec", "-o", "out.html"},
        {"view", "day.rec", "day.rec", "-o", "out.html"},
        {"export", "--format", "txt", "--output-pattern", "{code}.txt", "day.rec"},
#ifdef REC2TXT_HAVE_MSEED
        {"archive", "A", "day.rec"},
#endif
    };
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        // The file of the case before must go first, or the case without a file would find it. On
        // the first round there is nothing to remove, and the result is ignored.
        std::remove(dir_.file("kw.txt").c_str());
        if (!refusal.station.empty()) {
            writeText(dir_.file("kw.txt"), refusal.station);
        }
        // Taken after kw.txt is in place, so the file counts as part of the directory and must
        // stay unchanged too.
        const DirSnapshot before = snapshot(dir_.path());
        // A copy for each round, as the options are inserted into it and the list serves all the
        // cases.
        for (std::vector<std::string> args : commands) {
            SCOPED_TRACE(args.front() + " " + args[1]);
            args.insert(args.begin() + 1, {"--station-file", "kw.txt"});
            // Inserted at the same place as the pair before, so these come first: export
            // --channel-codes BHZ,BHE --station-file kw.txt, and then the rest of the command.
            args.insert(args.begin() + 1, refusal.options.begin(), refusal.options.end());
            const RunResult refused = run(args);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.err, "rectool: " + refusal.message + "\n");
            EXPECT_EQ(refused.out, "");
            // Compared after each command, so a stray or partly written output is pinned on the
            // command that left it.
            EXPECT_EQ(snapshot(dir_.path()), before);
        }
    }
}

// The README's session from a TOML file to SAC, an archive and StationXML,
// with the file it shows, command by command as a terminal shows it.
TEST(StationReadme, ShowsWhatTheSessionPrints) {
    // The session reads miniSEED back with this tool, so it cannot be followed without it.
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    TempDir dir;
    // The demo recording is made first, since the session's commands read it. A failure stops the
    // test here, before the session can fail for want of the file.
    ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "demo.rec"}, dir.path()).status, 0);
    // The station file is taken from the README itself, so a change to the block shown there is
    // tested along with the commands that use it.
    writeText(dir.file("kw03.toml"), readmeBlock("```toml\n"));
    expectReadmeSession(
        "$ rectool export demo.rec --station-file kw03.toml --format sac --channels 1", dir, 6);
}

}  // namespace
