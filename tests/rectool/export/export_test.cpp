// `rectool export` end to end: txt byte for byte against the real rec2txt,
// csv and tsv time stamps across gaps, overlaps and midnight, split outputs,
// damage with and without --salvage, pipes that close early and outputs
// that would overwrite the recording.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

// Puts the subcommand in front of the given options and runs rectool with the temporary directory
// as its place, so the tests can name files relatively. The vector is taken by value, so the
// insertion leaves the caller's list as it was.
RunResult exportRun(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return runRectool(args, dir.path());
}

// --- txt against rec2txt -------------------------------------------------

struct TxtRecording {
    // Becomes the first half of the test's name, so it must be unique in the table and hold only
    // letters, digits, underscores or hyphens.
    const char* name;
    // Writes the recording to the path given. A function and not a ready file, since each test
    // case has its own temporary directory.
    std::function<void(const std::string&)> save;
};

// Each recording is crossed with each window below. A block of 30 samples lasts 3 s at 100 ms a
// sample, which places the seams relative to the windows' bounds.
const TxtRecording kTxtRecordings[] = {
    {"gaps",
     [](const std::string& path) {
         // Blocks start at 10:00:00, 10:00:03, 10:00:11 and 10:00:14.120: one gap of 5 s, and one
         // of 120 ms, which is not a whole number of samples.
         Series().block(30).block(30).shift(5000).block(30).shift(120).block(30).save(path);
     }},
    {"overlap",
     [](const std::string& path) {
         // The second block starts at 10:00:02, one second before the first one ends, so clock
         // times from 10:00:02 to 10:00:03 occur twice.
         Series().block(30).shift(-1000).block(30).block(30).save(path);
     }},
    {"damaged",
     [](const std::string& path) { Series().block(30).damaged(30).block(30).save(path); }},
    {"midnight",
     [](const std::string& path) {
         // Starts at 23:59:56, so the blocks begin at 23:59:56, 23:59:59 and 00:00:02, and
         // midnight falls inside the second one.
         Series(kDay1 + 86400000 - 4000).block(30).block(30).block(30).save(path);
     }},
};

// One time window in the words of both programs. The two need separate texts where they read the
// same text differently.
struct TxtWindow {
    const char* name;
    std::vector<std::string> options;  // -s/-e pairs as rec2txt takes them
    // The same window in rectool's time texts, --start/--end pairs; none:
    // the same texts as rec2txt's.
    std::optional<std::vector<std::string>> rectoolOptions;
    // When set, the test expects status 1 and no file from rectool and does not run rec2txt at
    // all.
    bool rectoolRefuses = false;  // a window rectool's txt cannot take
};

// Entries that leave out the last field get its default, false. The clock times aim at recordings
// that start at 10:00:00; on the one around midnight the same windows fall elsewhere, and the two
// programs must still agree.
const TxtWindow kTxtWindows[] = {
    {"whole", {}, std::nullopt, false},
    {"start", {"-s", "10:00:04.5"}, std::nullopt, false},
    {"end", {"-e", "10:00:07"}, std::nullopt, false},
    // rec2txt reads its seconds in single precision: .010 is 9 ms.
    {"across-the-gap",
     {"-s", "10:00:05", "-e", "10:00:11.010"},
     std::vector<std::string>{"--start", "10:00:05", "--end", "10:00:11.009"}},
    {"single-precision",
     {"-s", "10:00:00.010", "-e", "10:00:00.305"},
     std::vector<std::string>{"--start", "10:00:00.009", "--end", "2025-12-01T10:00:00.305Z"}},
    // Two fields are minutes and seconds to rec2txt, hours and minutes to rectool.
    {"before-the-data",
     {"-s", "9:00", "-e", "9:30"},
     std::vector<std::string>{"--start", "00:09", "--end", "00:09:30"}},
    {"after-the-data", {"-s", "11:00:00"}, std::nullopt, false},
    {"refused", {"-s", "10:00:05", "-e", "10:00:05"}, std::nullopt, false},
    // An end past the day is rec2txt's to take, not rectool's.
    {"around-midnight", {"-s", "23:59:58", "-e", "24:00:03"}, std::nullopt, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TxtRecording& r, std::ostream* os) {
    *os << r.name;
}
// Serves the window half of the parameter in the same way.
void PrintTo(const TxtWindow& w, std::ostream* os) {
    *os << w.name;
}

// Carries no state of its own; it exists to give the tests a pair of recording and window as their
// parameter.
class TxtLikeRec2txt : public testing::TestWithParam<std::tuple<TxtRecording, TxtWindow>> {};

// One rectool run writes x1.txt and x2.txt, then rec2txt runs once per channel to r1.txt and
// r2.txt, and the pairs are compared. Of the exit statuses only being 1 or not is compared, so
// other values may differ between the programs.
TEST_P(TxtLikeRec2txt, WritesTheSameFileForEveryChannel) {
    const auto& [recording, window] = GetParam();
    TempDir dir;
    recording.save(dir.file("a.rec"));
    // The heading holds a comma and a space, and rec2txt gets the same one below, so the
    // comparison covers how the heading is written too.
    std::vector<std::string> args{
        "--format",       "txt",       "--channels", "all", "--output-pattern",
        "x{channel}.txt", "--heading", "H, one"};
    if (window.rectoolOptions) {
        args.insert(args.end(), window.rectoolOptions->begin(), window.rectoolOptions->end());
    } else {
        // Walks the options in pairs of flag and value, so a window's list must have an even
        // length, or the access to i + 1 runs past its end. Anything other than -s is taken as an
        // end.
        for (std::size_t i = 0; i < window.options.size(); i += 2) {
            args.push_back(window.options[i] == "-s" ? "--start" : "--end");
            args.push_back(window.options[i + 1]);
        }
    }
    args.push_back("a.rec");
    const RunResult exported = exportRun(dir, args);
    // Must come before the comparison, as there is no rectool file to compare with rec2txt's.
    if (window.rectoolRefuses) {
        EXPECT_EQ(exported.status, 1) << exported.err;
        EXPECT_FALSE(fs::exists(dir.file("x1.txt")));
        return;
    }
    for (const char* channel : {"1", "2"}) {
        std::vector<std::string> rec2txtArgs{"-c", channel, "-h", "H, one"};
        rec2txtArgs.insert(rec2txtArgs.end(), window.options.begin(), window.options.end());
        rec2txtArgs.push_back("a.rec");
        rec2txtArgs.push_back(std::string("r") + channel + ".txt");
        const RunResult converted = runRec2txt(rec2txtArgs, dir.path());
        // A window can leave rec2txt without an output file. Then rectool must not write one
        // either, so the presence of the file is compared before its text.
        const bool wrote = fs::exists(dir.file(std::string("r") + channel + ".txt"));
        // An assertion, not an expectation: if only one of the two files exists, the read below
        // would be of a missing file.
        ASSERT_EQ(fs::exists(dir.file(std::string("x") + channel + ".txt")), wrote)
            << "channel " << channel << "\n"
            << exported.err << converted.out;
        if (wrote) {
            EXPECT_EQ(readText(dir.file(std::string("x") + channel + ".txt")),
                      readText(dir.file(std::string("r") + channel + ".txt")))
                << "channel " << channel;
        }
        // A refused window is refused by both.
        EXPECT_EQ(exported.status == 1, converted.status == 1) << exported.err << converted.err;
    }
}

// Four recordings times nine windows give 36 cases.
INSTANTIATE_TEST_SUITE_P(
    Table, TxtLikeRec2txt,
    testing::Combine(testing::ValuesIn(kTxtRecordings), testing::ValuesIn(kTxtWindows)),
    [](const testing::TestParamInfo<std::tuple<TxtRecording, TxtWindow>>& param) {
        std::string name =
            std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
        // GoogleTest takes only letters, digits and underscores in a parameter name, so the
        // recording "gaps" with the window "across-the-gap" becomes gaps_across_the_gap.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// rectool reads a time text the same way in every format: 10:04 is four
// minutes past ten, where rec2txt would read minutes and seconds.
TEST(TxtExport, ReadsTimesAsEveryFormatDoes) {
    TempDir dir;
    // Twelve blocks of 20 samples run from 10:00:00 to 10:00:24 without a gap, so the window from
    // 10:00:04 to 10:00:10.5 lies wholly inside the data.
    Series().blocks(12, 20).save(dir.file("a.rec"));
    // The times have three fields here, which both programs read as hours, minutes and seconds, so
    // the same texts can go to both.
    ASSERT_EQ(exportRun(dir, {"--format", "txt", "--channels", "1", "--start", "10:00:04", "--end",
                              "10:00:10.5", "-o", "x.txt", "a.rec"})
                  .status,
              0);
    ASSERT_EQ(
        runRec2txt({"-c", "1", "-s", "10:00:04", "-e", "10:00:10.5", "a.rec", "r.txt"}, dir.path())
            .status,
        0);
    EXPECT_EQ(readText(dir.file("x.txt")), readText(dir.file("r.txt")));
    // Refused pairs: a start on a later day than the end, an end before the start, bare numbers,
    // and hours from 24 up. The second pair differs from csv, where an end of day before the start
    // moves to the next day.
    for (const auto& [start, end] :
         {std::pair{"2025-12-02T10:00:00Z", "10:00:05"}, std::pair{"10:00:05", "10:00:04"},
          std::pair{"10", "11"}, std::pair{"24:00:00", "25:00"}}) {
        const RunResult refused = exportRun(dir, {"--format", "txt", "--channels", "1", "--start",
                                                  start, "--end", end, "-o", "y.txt", "a.rec"});
        EXPECT_EQ(refused.status, 1) << start;
        EXPECT_FALSE(fs::exists(dir.file("y.txt"))) << start;
    }
}

TEST(TxtExport, OneChannelGoesToTheFileOfDashO) {
    TempDir dir;
    Series().block(30).save(dir.file("a.rec"));
    ASSERT_EQ(
        exportRun(dir, {"--format", "txt", "--channels", "2", "-o", "two.txt", "a.rec"}).status, 0);
    ASSERT_EQ(runRec2txt({"-c", "2", "a.rec", "ref.txt"}, dir.path()).status, 0);
    EXPECT_EQ(readText(dir.file("two.txt")), readText(dir.file("ref.txt")));
    // A txt file holds one channel, so two channels with a single -o name are refused as a whole:
    // not even the first channel is written.
    const RunResult several =
        exportRun(dir, {"--format", "txt", "--channels", "1,2", "-o", "both.txt", "a.rec"});
    EXPECT_EQ(several.status, 1);
    EXPECT_FALSE(fs::exists(dir.file("both.txt")));
}

// --- csv and tsv ---------------------------------------------------------

TEST(TableExport, TimeStampsFollowGapsOverlapsAndMidnight) {
    TempDir dir;
    // Series gives a sample each 100 ms on two channels: ch1 counts up by 1 from -25 and ch2 by 37
    // from -1000, so a value tells the sample's index. The blocks start at 23:59:59.700,
    // 00:00:00.400 and 00:00:00.300, and the rows keep the order of the recording, even where time
    // steps back.
    Series(kDay1 + 86400000 - 300)
        .block(2)
        .shift(500)
        .block(2)
        .shift(-300)
        .block(3)
        .save(dir.file("a.rec"));
    const RunResult result = exportRun(dir, {"-o", "-", "a.rec"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "time,ch1,ch2\n"
              "2025-12-01T23:59:59.700Z,-25,-1000\n"
              "2025-12-01T23:59:59.800Z,-24,-963\n"
              "2025-12-02T00:00:00.400Z,-23,-926\n"
              "2025-12-02T00:00:00.500Z,-22,-889\n"
              "2025-12-02T00:00:00.300Z,-21,-852\n"
              "2025-12-02T00:00:00.400Z,-20,-815\n"
              "2025-12-02T00:00:00.500Z,-19,-778\n");
    // The gap is dated from the end of block 1, .800 plus one sample, and 500 ms at 100 ms a
    // sample makes 5 samples. The overlap is dated at the start of block 3. Neither changes the
    // exit status, which stays 0.
    EXPECT_EQ(result.err,
              "rectool: gap of 500 ms (5 samples) between blocks 1 and 2, from "
              "2025-12-01T23:59:59.900Z\n"
              "rectool: overlap of 300 ms (3 samples) between blocks 2 and 3, at "
              "2025-12-02T00:00:00.300Z\n");
}

TEST(TableExport, TakesTheWindowStartInclusiveEndExclusive) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    // The start at .250 lies between samples, so the first row is the sample at .300, index 3:
    // -1000 + 3 * 37 = -889. The sample at .600 is left out. The seconds count from that first
    // row, not from the start asked for.
    const RunResult iso =
        exportRun(dir, {"--format", "tsv", "--channels", "2", "--time", "seconds", "--start",
                        "2025-12-01T10:00:00.250Z", "--end", "10:00:00.600", "a.rec"});
    EXPECT_EQ(iso.status, 0);
    EXPECT_EQ(iso.out, "seconds\tch2\n0.000\t-889\n0.100\t-852\n0.200\t-815\n");
}

TEST(TableExport, AnEndOfDayBeforeTheStartMeansTheNextDay) {
    TempDir dir;
    // The recording starts at 23:59:59.000, so .800 is index 8, value -17. The end becomes
    // 00:00:00.100 on the second day and leaves out the sample there, so the last row is index 10,
    // at midnight.
    Series(kDay1 + 86400000 - 1000).block(20).save(dir.file("a.rec"));
    const RunResult result = exportRun(
        dir, {"--channels", "1", "--start", "23:59:59.800", "--end", "00:00:00.100", "a.rec"});
    EXPECT_EQ(result.out,
              "time,ch1\n2025-12-01T23:59:59.800Z,-17\n2025-12-01T23:59:59.900Z,-16\n"
              "2025-12-02T00:00:00.000Z,-15\n");
}

TEST(TableExport, AnEndOfDayEqualToTheStartMeansADayLater) {
    TempDir dir;
    Series(kDay1 + 86400000 - 1000).block(20).save(dir.file("a.rec"));
    const RunResult result = exportRun(
        dir, {"--channels", "1", "--start", "23:59:59.900", "--end", "23:59:59.900", "a.rec"});
    EXPECT_EQ(result.status, 0) << result.err;
    // From 23:59:59.900 on the first day to the same time a day later: the
    // rest of the recording.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 11);
}

// Offsets, days of the year, epoch seconds, and the texts other tools
// print: a bound finer than a millisecond takes the samples on its side.
TEST(TableExport, TakesEveryFormOfTimeText) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    const std::string expected = "seconds,ch1\n0.000,-22\n0.100,-21\n";
    // Each pair selects just the samples at .300 and .400. In the last pair, .2000001 lies after
    // the sample at .200, which is left out, and .4000001 lies after the one at .400, which is
    // kept. Cutting either bound to whole milliseconds would change the rows.
    for (const auto& [start, end] :
         {std::pair{"2025-12-01T11:00:00.300+01:00", "2025-12-01T05:00:00.500-05:00"},
          std::pair{"2025-335T10:00:00.3", "2025-335T10:00:00.5Z"},
          std::pair{"@1764583200.3", "@1764583200.500"},
          std::pair{"2025-12-01t10:00:00.300000z", "2025,335,10:00:00.5000"},
          std::pair{"2025.335.10:00:00.2000001", "10:00:00.4000001Z"}}) {
        const RunResult result = exportRun(
            dir, {"--channels", "1", "--time", "seconds", "--start", start, "--end", end, "a.rec"});
        EXPECT_EQ(result.out, expected) << start;
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST(TableExport, GivesEpochSecondsWithMilliseconds) {
    TempDir dir;
    Series().block(2).save(dir.file("a.rec"));
    EXPECT_EQ(exportRun(dir, {"--channels", "2", "--time", "epoch", "a.rec"}).out,
              "epoch,ch2\n1764583200.000,-1000\n1764583200.100,-963\n");
}

TEST(TableExport, SplitWithNothingInTheWindowWritesNoFile) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    // 09:00 is read as hours and minutes, an hour before the data.
    const RunResult result =
        exportRun(dir, {"--gaps", "split", "--end", "09:00", "-o", "out.csv", "a.rec"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "rectool: the window holds no samples; no file is written\n");
    // The one entry left in the directory is the recording itself, so no empty output was left
    // behind under any name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(TableExport, ReportsAGapAcrossABlockWithoutSamples) {
    TempDir dir;
    // Block 3 has no samples and stands at 10:00:00.400, where block 2 ends. The gap is therefore
    // measured between the neighbours that do have samples, blocks 2 and 4, while the empty block
    // still counts in the numbering.
    Series().block(2).block(2).block(0).shift(1000).block(2).save(dir.file("a.rec"));
    const RunResult result = exportRun(dir, {"--channels", "1", "-o", "x.csv", "a.rec"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "rectool: gap of 1000 ms (10 samples) between blocks 2 and 4, from "
              "2025-12-01T10:00:00.400Z\n");
}

TEST(TableExport, SplitWritesOneFilePerSegmentNamedByItsStart) {
    TempDir dir;
    // The segments start at 10:00:00.000, 10:00:01.200 and 10:00:01.250. The last one is an
    // overlap: block 2 ends at 10:00:01.400 and the clock goes back by 150 ms, so a step back
    // begins a new file just as a gap does.
    Series().block(2).shift(1000).block(2).shift(-150).block(1).save(dir.file("a.rec"));
    const RunResult result =
        exportRun(dir, {"--gaps", "split", "--time", "none", "-o", "out.csv", "a.rec"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readText(dir.file("out-20251201T100000.000Z.csv")), "ch1,ch2\n-25,-1000\n-24,-963\n");
    EXPECT_EQ(readText(dir.file("out-20251201T100001.200Z.csv")), "ch1,ch2\n-23,-926\n-22,-889\n");
    EXPECT_EQ(readText(dir.file("out-20251201T100001.250Z.csv")), "ch1,ch2\n-21,-852\n");
    // With split, the name of -o serves as a pattern: the segment's start goes in before the
    // extension, and the plain name is not written.
    EXPECT_FALSE(fs::exists(dir.file("out.csv")));
    const RunResult pattern =
        exportRun(dir, {"--gaps", "split", "--channels", "2", "--output-pattern",
                        "s{segment}-c{channel}.tsv", "--format", "tsv", "a.rec"});
    EXPECT_EQ(pattern.status, 0);
    // Segments are numbered from 1, so the overlapping block is s3.
    EXPECT_EQ(readText(dir.file("s3-c2.tsv")), "time\tch2\n2025-12-01T10:00:01.250Z\t-852\n");
}

// Without a time column the rows on both sides of a gap would look adjacent. The export refuses
// before it leaves a file, and the message names the option that makes it possible.
TEST(TableExport, RefusesAGapThatATableWithoutTimesWouldHide) {
    TempDir dir;
    Series().block(2).shift(1000).block(2).save(dir.file("a.rec"));
    const RunResult result = exportRun(dir, {"--time", "none", "-o", "x.csv", "a.rec"});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(dir.file("x.csv")));
    EXPECT_NE(result.err.find("--gaps split"), std::string::npos) << result.err;
}

TEST(TableExport, StopsAtDamageOrSalvagesPastIt) {
    TempDir dir;
    Series series;
    series.block(2).block(2);
    // The size of the contents so far is the offset at which the next block will begin, so it must
    // be taken before the damaged block is added.
    const std::size_t damagedAt = series.writer().contents().size();
    series.damaged(2).block(2).save(dir.file("a.rec"));
    const std::string at = std::to_string(damagedAt);

    const RunResult stopped = exportRun(dir, {"--channels", "1", "a.rec"});
    // Status 2 marks damage, unlike 1 for a refusal or a failure. The rows before the damage are
    // still written.
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(stopped.out,
              "time,ch1\n2025-12-01T10:00:00.000Z,-25\n2025-12-01T10:00:00.100Z,-24\n"
              "2025-12-01T10:00:00.200Z,-23\n2025-12-01T10:00:00.300Z,-22\n");
    EXPECT_EQ(stopped.err, "rectool: block 3 at offset " + at +
                               ": an info block lacks its check id; the export stops here "
                               "(--salvage goes on past it)\n");

    // The damaged block takes up 200 ms of the clock but none of the sample values, so the rows go
    // on at .600 with -21. The status stays 2, since data was lost even though the export reached
    // the end.
    const RunResult salvaged = exportRun(dir, {"--channels", "1", "--salvage", "a.rec"});
    EXPECT_EQ(salvaged.status, 2);
    EXPECT_EQ(salvaged.out,
              stopped.out + "2025-12-01T10:00:00.600Z,-21\n2025-12-01T10:00:00.700Z,-20\n");
    EXPECT_EQ(salvaged.err,
              "rectool: block 3 at offset " + at +
                  ": an info block lacks its check id; passed over 179 bytes and 200 ms, going "
                  "on at offset " +
                  std::to_string(damagedAt + 179) + "\n");
}

TEST(TableExport, RefusesAnOutputThatIsTheRecording) {
    TempDir dir;
    Series().block(2).save(dir.file("a.rec"));
    const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
    // The same file is reached by its plain name, by another spelling of the path, through a
    // pattern once its channel is filled in, and by the txt format. The last argument is the
    // recording in each list, which the checks below rely on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "a.rec", "a.rec"},
          {"-o", "./a.rec", "--format", "tsv", "a.rec"},
          {"--output-pattern", "{channel}.rec", "--channels", "1", "1.rec"},
          {"--format", "txt", "--channels", "1", "-o", "a.rec", "a.rec"}}) {
        // The pattern {channel}.rec becomes 1.rec for channel 1, so this case needs a recording
        // under that name.
        if (args.back() == "1.rec") {
            fs::copy_file(dir.file("a.rec"), dir.file("1.rec"),
                          fs::copy_options::overwrite_existing);
        }
        const RunResult result = exportRun(dir, args);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("the output is the recording"), std::string::npos) << result.err;
        // The bytes are compared, not just the status, as opening the output for writing would
        // already have emptied the recording.
        EXPECT_EQ(readFile(dir.file(args.back())), before);
    }
}

TEST(TableExport, StopsAtOnceWhenThePipeReaderLeaves) {
    TempDir dir;
    // 120000 rows come to several megabytes, far more than a pipe holds, so rectool is still
    // writing when head leaves after two lines.
    Series().blocks(600, 200).save(dir.file("a.rec"));
    // With pipefail the shell returns rectool's status; otherwise it would be that of head, which
    // is 0. The expected 1 also shows that rectool ends by itself and is not killed by the signal
    // of the broken pipe.
    const RunResult result = runProgram(
        {"/bin/bash", "-c",
         "set -o pipefail; " + std::string(RECTOOL_BINARY) + " export a.rec -o - | head -n 2"},
        dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "time,ch1,ch2\n2025-12-01T10:00:00.000Z,-25,-1000\n");
    EXPECT_EQ(result.err, "");
}

TEST(TableExport, AFullDiskIsAFailure) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    // On Linux, /dev/full can be opened but fails each write with "no space", so the error arises
    // while writing and not on opening.
    const RunResult result = exportRun(dir, {"-o", "/dev/full", "a.rec"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "rectool: /dev/full: cannot be written: No space left on device\n");
}

TEST(ExportCommandLine, RefusesWhatItCannotDo) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    // The recording has two channels, so channel 3 is out of range and 2-1 is a range turned
    // round. An end with a date that equals the start gives an empty window, as only an end of day
    // moves to the next day. Split files and txt need an output name, which two of the lists lack.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--channels", "3", "a.rec"},
          {"--channels", "2-1", "a.rec"},
          {"--channels", "x", "a.rec"},
          {"--format", "xml", "a.rec"},
          {"--start", "10:00:61", "a.rec"},
          {"--start", "10:00:05", "--end", "2025-12-01T10:00:05Z", "a.rec"},
          {"--gaps", "split", "a.rec"},
          {"--format", "txt", "a.rec"},
          {"--format", "txt", "-o", "x.txt", "--start", "abc", "--channels", "1", "a.rec"},
          {"none.rec"}}) {
        const RunResult result = exportRun(dir, args);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        // Nothing may reach standard output, not even the line of headings, so a reader further
        // down a pipe does not take a refusal for an empty table.
        EXPECT_EQ(result.out, "") << testing::PrintToString(args);
        EXPECT_NE(result.err, "") << testing::PrintToString(args);
    }
}

TEST(TableExport, ShowsProgressOnlyWhenAskedOrOnATerminal) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    const RunResult shown = exportRun(dir, {"--progress", "-o", "x.csv", "a.rec"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("export: 100.0% of"), std::string::npos) << shown.err;
    // The progress must end its line, so that what is printed next starts on a fresh one.
    EXPECT_EQ(shown.err.back(), '\n');
    // Standard error is a pipe here: no line by default.
    for (const char* quiet : {"--no-progress", "--channels=all"}) {
        EXPECT_EQ(exportRun(dir, {quiet, "-o", "x.csv", "a.rec"}).err, "") << quiet;
    }
}

// Forty blocks of growing length with a gap of 2 s after every seventh.
void saveBlocksWithGaps(const std::string& path) {
    Series series;
    for (int i = 0; i < 40; ++i) {
        series.block(50 + i);
        // The shift follows the blocks with i = 3, 10, 17, 24, 31 and 38. These six gaps make
        // seven segments, and the last one is the final block alone. Lengths from 50 to 89 samples
        // make the blocks unequal work for the threads.
        series.shift(i % 7 == 3 ? 2000 : 0);
    }
    series.save(path);
}

// Blocks decoded and formatted on several threads are written in order:
// the outputs are those of one thread.
TEST(TableExport, GivesTheSameBytesOnAnyNumberOfThreads) {
    TempDir dir;
    saveBlocksWithGaps(dir.file("a.rec"));
    std::vector<std::string> outputs;
    for (const char* threads : {"1", "3", "8"}) {
        // The number of threads is part of the file names, so the three runs do not overwrite each
        // other's files.
        const std::string pattern = std::string("t") + threads + "-{segment}.tsv";
        const RunResult result =
            exportRun(dir, {"--threads", threads, "--gaps", "split", "--format", "tsv",
                            "--output-pattern", pattern, "a.rec"});
        ASSERT_EQ(result.status, 0) << result.err;
        // The messages are compared along with the files, so the reports of gaps must come in the
        // same order too.
        std::string all = result.err;
        // Counts up until a file is missing. A run that wrote fewer segments gives a shorter text
        // and fails the comparison below.
        for (int segment = 1; fs::exists(
                 dir.file(std::string("t") + threads + "-" + std::to_string(segment) + ".tsv"));
             ++segment) {
            all += readText(
                dir.file(std::string("t") + threads + "-" + std::to_string(segment) + ".tsv"));
        }
        outputs.push_back(all);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    // Guards against a comparison of texts without any gap, which would pass without testing the
    // order of the reports.
    EXPECT_NE(outputs[0].find("gap of 2000 ms"), std::string::npos);
}

// The same for the txt files, whose gaps are reported as the blocks are
// written.
TEST(TxtExport, GivesTheSameBytesOnAnyNumberOfThreads) {
    TempDir dir;
    saveBlocksWithGaps(dir.file("a.rec"));
    std::vector<std::string> outputs;
    for (const char* threads : {"1", "3", "8"}) {
        const std::string prefix = std::string("t") + threads + "-";
        const RunResult result =
            exportRun(dir, {"--threads", threads, "--format", "txt", "--channels", "all",
                            "--output-pattern", prefix + "{channel}.txt", "a.rec"});
        ASSERT_EQ(result.status, 0) << result.err;
        // Joins the messages and both channels' files into one text, so a difference in any of
        // them shows.
        outputs.push_back(result.err + readText(dir.file(prefix + "1.txt")) +
                          readText(dir.file(prefix + "2.txt")));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_NE(outputs[0].find("gap of 2000 ms"), std::string::npos);
}

}  // namespace

// A first block with its check id but a size of 10 is damage, and the first
// day is that of the first good block, for every format: a clock time lies
// on it, not on 1970-01-01.
TEST(ExportFirstDay, IsThatOfTheFirstGoodBlock) {
    TempDir dir;
    Series series;
    // Written ahead of the good blocks, so it is the first thing a reader of the recording meets.
    RawBlock undated;
    undated.blockSize = 10;
    series.writer().raw(undated);
    series.blocks(2, 100).save(dir.file("a.rec"));
    // Clock times alone have to be placed on a day. Were that day 1970-01-01, the window would
    // miss the data, and the five rows from .000 to .400 would not appear.
    const RunResult csv = exportRun(dir, {"--salvage", "--channels", "1", "--start", "10:00:00",
                                          "--end", "10:00:00.500", "a.rec"});
    EXPECT_EQ(csv.status, 0) << csv.err;  // the damage ends before the window
    EXPECT_EQ(csv.out,
              "time,ch1\n2025-12-01T10:00:00.000Z,-25\n2025-12-01T10:00:00.100Z,-24\n"
              "2025-12-01T10:00:00.200Z,-23\n2025-12-01T10:00:00.300Z,-22\n"
              "2025-12-01T10:00:00.400Z,-21\n");
    const RunResult txt = exportRun(dir, {"--format", "txt", "--channels", "1", "--start",
                                          "2025-12-01T10:00:00.500Z", "-o", "a.txt", "a.rec"});
    EXPECT_EQ(txt.err.find("first day"), std::string::npos) << txt.err;
    // Only a refusal is ruled out here: without --salvage the damage ahead of the data may still
    // show in the status.
    EXPECT_NE(txt.status, 1) << txt.err;
    // The info command must name the same day as the exports use, so the three ways of finding it
    // are held together.
    const RunResult info = runRectool({"info", "--json", "a.rec"}, dir.path());
    EXPECT_NE(info.out.find("\"first_day\": \"2025-12-01\""), std::string::npos) << info.out;
}
