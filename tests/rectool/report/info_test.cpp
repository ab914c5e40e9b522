// `rectool info` end to end: recordings made by the writer, the text report
// compared byte for byte with golden files, the JSON parsed and compared as
// values, and the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

using Json = nlohmann::json;

// One run of `rectool info`: `make` fills an empty temporary directory, `args` follow the word
// `info`, and `status` and `err` are what must come back. The expected report is not held here,
// since `name` picks its golden file. Both TEST_P bodies run each case, so `status` has to hold
// for the text and the JSON form alike, while `err` is compared for the text form only.
struct InfoCase {
    const char* name;
    std::function<void(const TempDir&)> make;  // writes the recordings into the directory
    std::vector<std::string> args;
    int status;
    const char* err;
};

// The list fills `alarms` from its first element on and the rest keep their defaults, so {0, 7}
// sets just the first two. Nothing checks the length: the list must not be longer than the array.
BlockFields withAlarms(std::initializer_list<std::uint8_t> alarms) {
    BlockFields fields;
    std::copy(alarms.begin(), alarms.end(), fields.alarms.begin());
    return fields;
}

BlockFields withStatus(std::uint16_t flags) {
    BlockFields fields;
    fields.statusFlags = flags;
    return fields;
}

// Three default blocks of 20 samples. At the default 10 samples a second each lasts 2000 ms, so
// the blocks start at 0, 2000 and 4000 ms and leave no seam between them.
void saveClean(const TempDir& dir, const std::string& name) {
    Series().block().block().block().save(dir.file(name));
}

// The statuses fall into three groups. Gaps, overlaps, alarms and header fields that disagree with
// the data are findings and leave 0. A recording that is cut, damaged or followed by stray bytes
// gives 2 and is still reported. A file that cannot be opened, or whose header is refused, gives 1
// and a line on standard error.
const InfoCase kCases[] = {
    {"clean", [](const TempDir& d) { saveClean(d, "a.rec"); }, {"a.rec"}, 0, ""},
    {"gaps",
     [](const TempDir& d) {
         // A shift moves the start of the next block away from the end of the last one. Here the
         // second gap, 250 ms, is no whole number of the 100 ms sample intervals.
         Series().block().shift(5000).block().shift(250).block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"overlaps",
     [](const TempDir& d) { Series().block().shift(-500).block().block().save(d.file("a.rec")); },
     {"a.rec"},
     0,
     ""},
    {"cut-at-block-boundary",
     [](const TempDir& d) {
         // The header declares 5 blocks and 3 are written, so the file ends cleanly after a whole
         // block. Only the declared count shows that something is lost, and that is enough for
         // status 2.
         HeaderFields header = Series::defaultHeader();
         header.numBlocks = 5;
         Series(kTen, header).block().block().block().save(d.file("a.rec"));
     },
     {"a.rec"},
     2,
     ""},
    {"cut-inside-block",
     [](const TempDir& d) {
         Series series;
         series.block().block().block();
         // The second argument of save() is the number of bytes to keep. Leaving off the last 7
         // makes the third block incomplete, so the blocks must be appended before the size is
         // taken.
         series.save(d.file("a.rec"), series.writer().contents().size() - 7);
     },
     {"a.rec"},
     2,
     ""},
    {"damaged-mid-file",
     [](const TempDir& d) {
         Series().block().block().damaged().block().block().save(d.file("a.rec"));
     },
     {"a.rec"},
     2,
     ""},
    {"trailing-bytes",
     [](const TempDir& d) {
         Series().block().block().tail({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).save(d.file("a.rec"));
     },
     {"a.rec"},
     2,
     ""},
    {"alarms",
     [](const TempDir& d) {
         Series()
             .block()
             .block(20, withAlarms({0, 1}))
             .block(20, withAlarms({0, 7}))
             .block(20, withAlarms({1, 0}))
             .block()
             .save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"status-runs",
     [](const TempDir& d) {
         // The flags overlap so that runs of single bits differ from runs of equal values: bit 0
         // is set in blocks 1 and 2, bit 1 in blocks 2 and 3, no bit in block 4, and bit 4 in
         // block 5 alone.
         Series()
             .block(20, withStatus(1))
             .block(20, withStatus(3))
             .block(20, withStatus(2))
             .block(20, withStatus(0))
             .block(20, withStatus(0x10))
             .save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"full-scale",
     [](const TempDir& d) {
         Series().samples({32767, -32768, 0, 32767, -32768, -32768, 5, 6}).save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"crossing-midnight",
     [](const TempDir& d) {
         // The recording starts 3000 ms before kDay1 + 86400000. Its blocks of 2000 ms therefore
         // put that moment in the middle of the second block, not on a seam.
         Series(kDay1 + 86400000 - 3000).block().block().block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"date-disagrees-with-tick",
     [](const TempDir& d) {
         BlockFields late;
         // The second block starts at kTen + 2000 ms. Its date field, in whole seconds, is set 60
         // s later than that, while the block still follows the first without a gap. The
         // disagreement alone does not raise the status.
         late.blockDate = static_cast<std::uint32_t>((kTen + 2000) / 1000 + 60);
         Series().block().block(20, late).block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"header-disagrees-with-data",
     [](const TempDir& d) {
         // The size, the offset and the first time are wrong, the time by an hour, whereas
         // lastBlockTime is the true start of the third block, 4 s after kTen. The status stays 0
         // because all the blocks can still be read.
         HeaderFields header = Series::defaultHeader();
         header.lastBlockSize = 99;
         header.lastFileOffset = 12345;
         header.firstBlockTime = static_cast<std::uint32_t>(kTen / 1000 - 3600);
         header.lastBlockTime = static_cast<std::uint32_t>(kTen / 1000 + 4);
         Series(kTen, header).block().block().block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    // Continuity is judged between the blocks that hold samples: the block
    // without samples between them is no seam, and the gap is between 2 and 4.
    {"block-without-samples",
     [](const TempDir& d) {
         Series().block().block().block(0).shift(1000).block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    // The first day is the day of the first block, whether it holds samples or not.
    {"first-day-of-a-block-without-samples",
     [](const TempDir& d) {
         // The block without samples lies 60000 ms before kDay1 + 86400000 and the one with
         // samples 60000 ms after it, so the two candidates for the first day differ.
         Series(kDay1 + 86400000 - 60000).block(0).shift(120000).block().save(d.file("a.rec"));
     },
     {"a.rec"},
     0,
     ""},
    {"with-blocks",
     [](const TempDir& d) {
         Series()
             .block(20, withStatus(1))
             .shift(1000)
             .block(20, withAlarms({0, 1}))
             .save(d.file("a.rec"));
     },
     {"--blocks", "a.rec"},
     0,
     ""},
    {"no-samples",
     [](const TempDir& d) { saveClean(d, "a.rec"); },
     {"--no-samples", "a.rec"},
     0,
     ""},
    {"several-files",
     [](const TempDir& d) {
         // The three files alone would give 0, 2 and 1. The run ends with 1, although 2 is the
         // larger number: a file that cannot be read outranks one that is read in part.
         saveClean(d, "a.rec");
         Series().block().tail({1, 2, 3}).save(d.file("b.rec"));
     },
     {"a.rec", "b.rec", "missing.rec"},
     1,
     "rectool: missing.rec: the file cannot be opened: No such file or directory\n"},
    {"several-files-partial",
     [](const TempDir& d) {
         // The partly readable file comes first here, so the clean one after it must not set the
         // status back to 0.
         saveClean(d, "a.rec");
         Series().block().tail({1, 2, 3}).save(d.file("b.rec"));
     },
     {"b.rec", "a.rec"},
     2,
     ""},
    {"bad-format-mark",
     [](const TempDir& d) {
         // Of the two unusual header fields only the format mark is named in the message: a header
         // without the mark is refused for that reason.
         HeaderFields header = Series::defaultHeader();
         header.headerCheck = 2;
         header.sampleRate = 5000;
         Series(kTen, header).block().save(d.file("a.rec"));
     },
     {"a.rec"},
     1,
     "rectool: a.rec: the file header lacks the format mark\n"},
    {"shorter-than-a-header",
     [](const TempDir& d) { Series().block().save(d.file("a.rec"), 100); },
     {"a.rec"},
     1,
     "rectool: a.rec: the file is shorter than a file header\n"},
    {"too-many-channels",
     [](const TempDir& d) {
         // The writer saves a header with no blocks after it. The refusal must therefore come from
         // the channel count itself, 9 being the first value above the limit of 8.
         HeaderFields header = Series::defaultHeader();
         header.numChannels = 9;
         RecordingWriter(header).save(d.file("a.rec"));
     },
     {"a.rec"},
     1,
     "rectool: a.rec: the header gives more than 8 channels\n"},
};

// GoogleTest finds this overload by the type of its argument and uses it to show the parameter.
// Without it a case would be printed as the raw bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class Info : public testing::TestWithParam<InfoCase> {};

TEST_P(Info, PrintsItsReportAndStatus) {
    const InfoCase& c = GetParam();
    TempDir dir;
    c.make(dir);
    std::vector<std::string> args{"info"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = runRectool(args, dir.path());
    // The case name is the golden file's name, hyphens included: "clean" is compared with
    // info/clean.txt. Renaming a case means renaming its file. The paths in `args` are relative to
    // the directory of the run, so the temporary directory's name stays out of the report.
    expectGolden(std::string("info/") + c.name + ".txt", result.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
}

// The JSON of the same runs: one document, whose status agrees with the text's.
TEST_P(Info, JsonHasTheSameStatus) {
    const InfoCase& c = GetParam();
    TempDir dir;
    c.make(dir);
    std::vector<std::string> args{"info", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = runRectool(args, dir.path());
    EXPECT_EQ(result.status, c.status);
    // The document is parsed for the failing cases too: standard output has to hold valid JSON
    // even when the status is 1. Invalid JSON throws here and fails the test.
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["format_version"], 1);
    int worst = 0;
    for (const Json& recording : document["recordings"]) {
        const int status = recording["status"].get<int>();
        // Severity runs 0, 2, 1, so a plain maximum would be wrong. For statuses 0, 2, 1 the value
        // goes 0, 2, 1, and once it is 1 it stays there; for 2, 0 it stays 2.
        worst = status == 1 || worst == 1 ? 1 : std::max(worst, status);
    }
    EXPECT_EQ(worst, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Info, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InfoCase>& param) {
                             std::string name = param.param.name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "cut-inside-block" becomes cut_inside_block. Two cases
                             // that differ only in '-' and '_' would collide.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Puts the extra options before the files and returns the parsed output. The exit status and
// standard error are dropped, so a caller that cares about failure has to look at the "status" in
// the document.
Json infoJson(const std::vector<std::string>& files, const TempDir& dir,
              std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"info", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files.begin(), files.end());
    return Json::parse(runRectool(args, dir.path()).out);
}

// A line of the text reports holds a path of any length whole.
TEST(InfoText, NamesALongPathWhole) {
    TempDir dir;
    std::string path;
    // Twelve names of 100 letters, each with its slash, and "x.rec" make 1217 characters. The
    // directories are made level by level because create_directory() does not create missing
    // parents.
    for (int level = 0; level < 12; ++level) {
        path += std::string(100, static_cast<char>('a' + level)) + "/";
        std::filesystem::create_directory(dir.file(path));
    }
    path += "x.rec";
    Series().block().shift(5000).block().save(dir.file(path));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path}, {"info", "--merge", path, path}}) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        // The plain report gives the path a line of its own, the merged one follows it with a
        // colon. Looking for the character after the path as well proves that its end was not cut
        // off.
        const std::string expected = args[1] == "--merge" ? path + ": " : path + "\n";
        EXPECT_NE(result.out.find(expected), std::string::npos) << args[1];
    }
}

TEST(InfoJson, GivesGapsOverlapsAndChannelsAsValues) {
    TempDir dir;
    // The blocks cover 0 to 2000, 7000 to 9000 and 8700 to 10700 ms. The gap thus starts at 2000
    // ms and misses 5000 / 100 = 50 samples, and the overlap starts where block 3 does and repeats
    // 300 / 100 = 3. The last sample lies one interval before the end, at 10600 ms.
    Series().block().shift(5000).block().shift(-300).block().save(dir.file("a.rec"));
    const Json recording = infoJson({"a.rec"}, dir)["recordings"][0];
    EXPECT_EQ(recording["path"], "a.rec");
    EXPECT_EQ(recording["blocks"], Json::parse(R"({"declared": 3, "found": 3})"));
    EXPECT_EQ(recording["gaps"], Json::parse(R"([{"after_block": 1, "before_block": 2,
        "start": "2025-12-01T10:00:02.000Z", "duration_ms": 5000, "missing_samples": 50}])"));
    EXPECT_EQ(recording["overlaps"], Json::parse(R"([{"after_block": 2, "before_block": 3,
        "start": "2025-12-01T10:00:08.700Z", "duration_ms": 300, "overlapping_samples": 3}])"));
    EXPECT_EQ(recording["first_sample"], "2025-12-01T10:00:00.000Z");
    EXPECT_EQ(recording["last_sample"], "2025-12-01T10:00:10.600Z");
    EXPECT_EQ(recording["trailing_bytes"], 0);
    const Json& channel1 = recording["channels"][0];
    EXPECT_EQ(channel1["channel"], 1);
    // The JSON library treats -25 and -25.0 as equal, so the comparison below would not notice a
    // change of type. The same goes for the mean, which has to be a floating-point number.
    EXPECT_TRUE(channel1["min"].is_number_integer());
    EXPECT_EQ(channel1["min"], -25);
    EXPECT_EQ(channel1["max"], 24);
    EXPECT_TRUE(channel1["mean"].is_number_float());
    EXPECT_EQ(channel1["full_scale"], 0);
}

TEST(InfoJson, GivesDamageWhereItLiesAndGoesOn) {
    TempDir dir;
    Series series;
    series.block().block();
    // Must be read before the damaged block is appended: the size of the header and two blocks is
    // the offset at which the third one begins.
    const std::size_t damagedAt = series.writer().contents().size();
    series.damaged().block().save(dir.file("a.rec"));
    const Json recording = infoJson({"a.rec"}, dir)["recordings"][0];
    ASSERT_EQ(recording["damage"].size(), 1U);
    const Json& damage = recording["damage"][0];
    EXPECT_EQ(damage["block"], 3);
    EXPECT_EQ(damage["offset"], damagedAt);
    EXPECT_EQ(damage["reason"], "bad_check_id");
    EXPECT_EQ(damage["skipped_ms"], 2000);
    // The damaged block keeps its number, 3, but is not counted as found: these are blocks 1, 2
    // and 4.
    EXPECT_EQ(recording["blocks"]["found"], 3);
    EXPECT_EQ(recording["status"], 2);
}

TEST(InfoJson, LeavesFiguresNullWithoutSamples) {
    TempDir dir;
    saveClean(dir, "a.rec");
    // This is the whole recording entry, from which both the channels and the block list are
    // taken. Without reading samples, the figures drawn from their values are null, but the count,
    // 3 times 20, is still given.
    const Json channel = infoJson({"a.rec"}, dir, {"--no-samples", "--blocks"})["recordings"][0];
    EXPECT_TRUE(channel["channels"][1]["min"].is_null());
    EXPECT_TRUE(channel["channels"][1]["mean"].is_null());
    EXPECT_EQ(channel["channels"][1]["samples"], 60);
    EXPECT_EQ(channel["block_list"].size(), 3U);
    EXPECT_EQ(channel["block_list"][2]["start"], "2025-12-01T10:00:04.000Z");
}

TEST(InfoJson, DescribesAnUnreadableFileAlongsideGoodOnes) {
    TempDir dir;
    saveClean(dir, "a.rec");
    // The unreadable file comes first, which shows that it neither ends the run nor shifts the
    // order: the entries follow the arguments.
    const Json document = infoJson({"missing.rec", "a.rec"}, dir);
    ASSERT_EQ(document["recordings"].size(), 2U);
    EXPECT_EQ(document["recordings"][0]["status"], 1);
    EXPECT_EQ(document["recordings"][0]["error"]["name"], "cannot_open");
    EXPECT_TRUE(document["recordings"][0]["header"].is_null());
    EXPECT_EQ(document["recordings"][1]["status"], 0);
}

TEST(InfoJson, TakesAPathThatIsNoUtf8) {
    TempDir dir;
    // The bytes FF and FE occur nowhere in valid UTF-8, while JSON text has to be UTF-8. Each of
    // them comes out as one replacement character, U+FFFD, which is EF BF BD in the expected path.
    const std::string name = "a\xff\xfe.rec";
    saveClean(dir, name);
    const std::string longName =
        std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z') + ".rec";
    std::filesystem::create_directories(std::filesystem::path(dir.file(longName)).parent_path());
    saveClean(dir, longName);
    const RunResult result = runRectool({"info", "--json", name, longName}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["recordings"][0]["path"], "a\xEF\xBF\xBD\xEF\xBF\xBD.rec");
    EXPECT_EQ(document["recordings"][1]["path"], longName);
    const RunResult text = runRectool({"info", longName}, dir.path());
    EXPECT_EQ(text.out.substr(0, longName.size() + 1), longName + "\n");
}

TEST(InfoCommandLine, RefusesWhatItCannotDo) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info"}, {"info", "--bogus", "a.rec"}, {"frobnicate"}, {}}) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

TEST(InfoCommandLine, NamesAMistypedCommand) {
    TempDir dir;
    const RunResult result = runRectool({"frobnicate", "a.rec"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // The whole text is compared, list of commands included, so a new command changes this
    // expectation.
    EXPECT_EQ(result.err,
              "rectool: no command 'frobnicate': the commands are info, view, export, archive "
              "and stationxml\n"
              "Run 'rectool --help' for the options.\n");
}

TEST(InfoCommandLine, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    for (const char* option : {"--help", "--version"}) {
        const RunResult result = runRectool({option}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

// The README shows `rectool info demo.rec` as the program prints it.
TEST(InfoReadme, ShowsWhatInfoPrintsOnTheDemo) {
    TempDir dir;
    ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "demo.rec"}, dir.path()).status, 0);
    const RunResult result = runRectool({"info", "demo.rec"}, dir.path());
    ASSERT_EQ(result.status, 0);
    const std::string readme = readText(std::filesystem::path(REC2TXT_SOURCE_DIR) / "README.md");
    const std::string opening = "```text\n$ rectool info demo.rec\n";
    const std::size_t at = readme.find(opening);
    ASSERT_NE(at, std::string::npos) << "the README shows no run of rectool info on the demo";
    const std::size_t from = at + opening.size();
    // Takes the text from the end of the command line to the closing fence and compares it byte
    // for byte. A change to the report or to the demo recording therefore needs the README updated
    // too.
    EXPECT_EQ(readme.substr(from, readme.find("```", from) - from), result.out);
}

TEST(InfoOutput, AFailedWriteEndsWithStatusOne) {
    TempDir dir;
    saveClean(dir, "a.rec");
    const RunResult full = runProgram(
        {"/bin/sh", "-c", std::string(RECTOOL_BINARY) + " info a.rec >/dev/full"}, dir.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "rectool: cannot write the report: No space left on device\n");
    Streams gone;
    gone.outputGone = true;
    const RunResult closed = runProgramWith({RECTOOL_BINARY, "info", "a.rec"}, dir.path(), gone);
    EXPECT_EQ(closed.status, 1);
    // With its output gone the program still ends with status 1, but says nothing on standard
    // error, unlike on the full device.
    EXPECT_EQ(closed.err, "");
}

TEST(InfoThreads, GiveTheSameFiguresOnAnyNumberOfThreads) {
    TempDir dir;
    Series series;
    for (int i = 0; i < 30; ++i) {
        // Blocks of 40 to 69 samples, no two alike, so threads that share out the blocks get
        // unequal work. The run on one thread is the reference for the text.
        series.block(40 + i);
    }
    series.samples({32767, -32768});
    series.save(dir.file("a.rec"));
    const std::string one = runRectool({"info", "--threads", "1", "a.rec"}, dir.path()).out;
    EXPECT_EQ(runRectool({"info", "--threads", "5", "a.rec"}, dir.path()).out, one);
    const Json figures =
        Json::parse(runRectool({"info", "--json", "--threads", "3", "a.rec"}, dir.path()).out);
    for (const Json& channel : figures["recordings"][0]["channels"]) {
        // The last block holds the two extremes of a 16-bit sample, and each channel has to count
        // exactly one. A total lost or added twice when threads are joined would show here.
        EXPECT_EQ(channel["full_scale"], 1) << channel;
    }
}

}  // namespace
