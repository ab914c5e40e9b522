// No output of a run is the recording, whatever leads there: standard
// output opened on it by the shell, a name spelled otherwise, a hard or a
// symbolic link, a directory, a list, standard input, nor a recording that
// --salvage leaves out; and no two outputs of a run are one file, as when two
// segments of --gaps split begin at one instant. Each is refused with
// status 1 before anything is written (on a pipe, which cannot be looked
// through first, when the output would open), and the recording is left as
// it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/dir_snapshot.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

RunResult runShell(const TempDir& dir, const std::string& command) {
    return runProgram({"/bin/bash", "-c", command}, dir.path(),
                      {std::string("RECTOOL=") + RECTOOL_BINARY});
}

// The files beside the recordings, by name.
std::vector<std::string> outputsIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.substr(name.size() - 4) != ".rec") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Refusal {
    std::string name;
    std::string command;  // for bash, with "$RECTOOL" and a.rec the recording
    std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

const std::string kIsRecording = "the output is the recording";

const Refusal kStandardOutput[] = {
    {"ExportAppended", R"("$RECTOOL" export a.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"ExportOpenedForReadAndWrite", R"("$RECTOOL" export a.rec -o - 1<>a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"TsvThroughAHardLink",
     R"(ln a.rec hard.rec && "$RECTOOL" export --format tsv a.rec >> hard.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"ExportOfASymbolicLink", R"(ln -s a.rec soft.rec && "$RECTOOL" export soft.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"ExportOfStandardInput", R"("$RECTOOL" export - < a.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"ExportToDevStdout", R"("$RECTOOL" export a.rec -o /dev/stdout >> a.rec)",
     "rectool: /dev/stdout: " + kIsRecording + "\n"},
    {"Txt", R"("$RECTOOL" export --format txt --channels 1 a.rec -o - >> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"View", R"("$RECTOOL" view a.rec -o - >> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"ViewOfStandardInput", R"("$RECTOOL" view - -o - < a.rec 1<> a.rec)",
     "rectool: standard output: " + kIsRecording + "\n"},
    {"Info", R"("$RECTOOL" info a.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + " a.rec\n"},
    {"InfoOfTheSecondOfTwo", R"(cp a.rec b.rec && "$RECTOOL" info --json b.rec a.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + " a.rec\n"},
    {"InfoOfStandardInput", R"("$RECTOOL" info - < a.rec >> a.rec)",
     "rectool: standard output: " + kIsRecording + " on standard input\n"},
};

class StandardOutputThatIsTheRecording : public testing::TestWithParam<Refusal> {};

TEST_P(StandardOutputThatIsTheRecording, IsRefusedAndTheRecordingLeftAsItWas) {
    TempDir dir;
    Series().block(20).shift(3000).block(20).save(dir.file("a.rec"));
    const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
    const RunResult result = runShell(dir, GetParam().command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(dir.file("a.rec")), before);
    EXPECT_EQ(outputsIn(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Commands, StandardOutputThatIsTheRecording,
                         testing::ValuesIn(kStandardOutput),
                         [](const testing::TestParamInfo<Refusal>& param) {
                             return param.param.name;
                         });

// left.rec: a recording whose header lacks its format mark but whose
// blocks are intact, which --salvage leaves out of the run.
const std::string kLeftOut = "rectool: left.rec: the file header lacks the format mark; left out\n";

const Refusal kLeftOutRecordings[] = {
    {"Csv", R"("$RECTOOL" export a.rec left.rec --salvage -o left.rec)",
     kLeftOut + "rectool: left.rec: " + kIsRecording + "\n"},
    {"StandardOutput", R"("$RECTOOL" export a.rec left.rec --salvage >> left.rec)",
     kLeftOut + "rectool: standard output: " + kIsRecording + "\n"},
    {"Mseed", R"("$RECTOOL" export a.rec left.rec --salvage --format mseed -o left.rec)",
     kLeftOut + "rectool: left.rec: " + kIsRecording + "\n"},
    {"SacPattern",
     R"(cp left.rec 1.rec && "$RECTOOL" export a.rec 1.rec --salvage --format sac --channels 1 )"
     R"(--output-pattern '{segment}.rec')",
     "rectool: 1.rec: the file header lacks the format mark; left out\nrectool: 1.rec: " +
         kIsRecording + "\n"},
    {"InADirectory",
     R"(mkdir day && mv a.rec left.rec day && "$RECTOOL" export day --salvage -o day/left.rec)",
     "rectool: day/left.rec: the file header lacks the format mark; left out\nrectool: "
     "day/left.rec: " +
         kIsRecording + "\n"},
    {"InAList",
     R"(printf 'a.rec\nleft.rec\n' > list && "$RECTOOL" export @list --salvage -o left.rec)",
     kLeftOut + "rectool: left.rec: " + kIsRecording + "\n"},
    {"OnStandardInput", R"("$RECTOOL" export a.rec - --salvage -o left.rec < left.rec)",
     "rectool: -: the file header lacks the format mark; left out\nrectool: left.rec: " +
         kIsRecording + "\n"},
    {"View", R"("$RECTOOL" view a.rec left.rec --salvage -o left.rec)",
     "rectool: left.rec: " + kIsRecording + "\n"},
    {"InfoMerged", R"("$RECTOOL" info --merge --salvage a.rec left.rec >> left.rec)",
     "rectool: standard output: " + kIsRecording + " left.rec\n"},
};

class LeftOutRecording : public testing::TestWithParam<Refusal> {};

TEST_P(LeftOutRecording, IsNoOutputEither) {
    TempDir dir;
    Series().block(20).shift(3000).block(20).save(dir.file("a.rec"));
    HeaderFields unmarked = Series::defaultHeader();
    unmarked.headerCheck = 7;
    Series(kTen + 10000, unmarked).block(20).save(dir.file("left.rec"));
    const DirSnapshot before = snapshot(dir.path());
    const RunResult result = runShell(dir, GetParam().command);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_EQ(result.out, "");
    // The recordings are as they were, wherever the command moved or
    // copied them, and nothing else was written.
    for (const auto& [name, bytes] : snapshot(dir.path())) {
        const bool recording = bytes == before.at("a.rec") || bytes == before.at("left.rec");
        EXPECT_TRUE(recording || bytes == "<dir>" || name == "list") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, LeftOutRecording, testing::ValuesIn(kLeftOutRecordings),
                         [](const testing::TestParamInfo<Refusal>& param) {
                             return param.param.name;
                         });

// Standard output that is another file, a pipe or a terminal is written.
TEST(StandardOutput, ThatIsAnotherFileIsWritten) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    const RunResult result = runShell(dir, R"("$RECTOOL" export a.rec >> out.csv)");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readText(dir.file("out.csv")).substr(0, 13), "time,ch1,ch2\n");
}

// Two blocks of two samples, then an overlap back to the first block's
// start: with --gaps split the third segment begins where the first did.
void saveOverlapToTheStart(const std::string& path) {
    Series().block(2).shift(1000).block(2).shift(-1400).block(2).save(path);
}

const std::string kClash =
    " are one file: two outputs of the run would write it; give them names of their own, such "
    "as with {segment} in --output-pattern\n";

struct Clash {
    std::string name;
    std::vector<std::string> args;  // after "export", before the recording
    std::string message;
};

void PrintTo(const Clash& c, std::ostream* os) {
    *os << c.name;
}

const Clash kClashes[] = {
    {"SegmentsThatBeginAtOneInstant",
     {"--gaps", "split", "-o", "out.csv"},
     "rectool: out-20251201T100000.000Z.csv (segment 3) and out-20251201T100000.000Z.csv "
     "(segment 1)" +
         kClash},
    {"SegmentsOfOnePattern",
     {"--gaps", "split", "--format", "tsv", "--output-pattern", "x{start}.tsv"},
     "rectool: x20251201T100000.000Z.tsv (segment 3) and x20251201T100000.000Z.tsv (segment 1)" +
         kClash},
    {"ChannelsOfSegments",
     {"--gaps", "split", "--output-pattern", "c{channel}-{start}.csv"},
     "rectool: c1-20251201T100000.000Z.csv (ch1 of segment 3) and "
     "c1-20251201T100000.000Z.csv (ch1 of segment 1)" +
         kClash},
    {"SacSegmentsThatBeginAtOneInstant",
     {"--format", "sac", "--channels", "2", "--output-pattern", "x{channel}-{start}.sac"},
     "rectool: x2-20251201T100000.000Z.sac (XX.STA..BH2 of segment 3) and "
     "x2-20251201T100000.000Z.sac (XX.STA..BH2 of segment 1)" +
         kClash},
    {"ChannelsThroughALinkToNoFileYet",
     {"--output-pattern", "link{channel}.csv"},
     "rectool: link2.csv (ch2) and link1.csv (ch1)" + kClash},
    {"TxtChannelsThroughALinkToNoFileYet",
     {"--format", "txt", "--output-pattern", "link{channel}.csv"},
     "rectool: link2.csv (ch2) and link1.csv (ch1)" + kClash},
    {"ASegmentNamedLikeTheRecording",
     {"--gaps", "split", "--output-pattern", "{segment}.rec"},
     "rectool: 2.rec: " + kIsRecording + "\n"},
    {"AChannelNamedLikeTheRecording",
     {"--output-pattern", "./{channel}.rec"},
     "rectool: ./2.rec: " + kIsRecording + "\n"},
};

class OutputsOfOneRun : public testing::TestWithParam<Clash> {};

// On a regular file every output's name is known before anything is
// written: a clash leaves no output at all.
TEST_P(OutputsOfOneRun, ThatAreOneFileAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    saveOverlapToTheStart(dir.file("2.rec"));
    ASSERT_EQ(symlink("link1.csv", dir.file("link2.csv").c_str()), 0);
    const std::vector<std::uint8_t> before = readFile(dir.file("2.rec"));
    std::vector<std::string> args{"export"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back("2.rec");
    const RunResult result = runRectool(args, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_EQ(readFile(dir.file("2.rec")), before);
    EXPECT_EQ(outputsIn(dir), std::vector<std::string>{"link2.csv"});
}

INSTANTIATE_TEST_SUITE_P(Names, OutputsOfOneRun, testing::ValuesIn(kClashes),
                         [](const testing::TestParamInfo<Clash>& param) {
                             return param.param.name;
                         });

// A pipe cannot be looked through first: each name is checked when its
// output would open, and the outputs before the clash stay, whole.
TEST(OutputsOfOneRun, ReadFromAPipeAreCheckedAsEachOpens) {
    TempDir dir;
    saveOverlapToTheStart(dir.file("a.rec"));
    const RunResult result =
        runShell(dir, R"(cat a.rec | "$RECTOOL" export --gaps split -o out.csv -)");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "rectool: gap of 1000 ms (10 samples) between blocks 1 and 2, from "
              "2025-12-01T10:00:00.200Z\n"
              "rectool: overlap of 1400 ms (14 samples) between blocks 2 and 3, at "
              "2025-12-01T10:00:00.000Z\n"
              "rectool: out-20251201T100000.000Z.csv (segment 3) and out-20251201T100000.000Z.csv "
              "(segment 1)" +
                  kClash);
    EXPECT_EQ(outputsIn(dir), (std::vector<std::string>{"out-20251201T100000.000Z.csv",
                                                        "out-20251201T100001.200Z.csv"}));
    EXPECT_EQ(
        readText(dir.file("out-20251201T100000.000Z.csv")),
        "time,ch1,ch2\n2025-12-01T10:00:00.000Z,-25,-1000\n2025-12-01T10:00:00.100Z,-24,-963\n");
}

}  // namespace
