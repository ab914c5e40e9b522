// A refused export has read no samples and written nothing: every refusal
// is made while the export is planned, which reads headers and info blocks
// alone. strace logs every read of the recordings, and each must lie
// within one that `rectool info --no-samples` makes of them (the file
// header, or a block's info block and flags); the directory is left as it
// was.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/dir_snapshot.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

struct Read {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The reads strace logged: pread64 with its offset; any other read of a
// recording has none, and counts as one that no plan makes.
std::vector<Read> readsOf(const std::string& log) {
    static const std::regex positioned(
        R"re((?:pread64\(\d+, |<\.\.\. pread64 resumed>)"[^"]*"(?:\.\.\.)?, (\d+), (\d+)\))re");
    static const std::regex other(R"re((?:^\d+ +|resumed>)(read|readv|preadv2?)\()re");
    std::vector<Read> reads;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, positioned)) {
            reads.push_back({std::stoull(m[2]), std::stoull(m[1])});
        } else if (line.find("unfinished") == std::string::npos && std::regex_search(line, other)) {
            reads.push_back({UINT64_MAX, 1});
        }
    }
    return reads;
}

// Runs rectool with args under strace, which logs the reads of every
// recording in the directory; its own lines are left out of stderr.
RunResult runTraced(const TempDir& dir, const std::vector<std::string>& args,
                    std::vector<Read>& reads) {
    std::vector<std::string> command{REC2TXT_STRACE, "-f", "-s", "0", "-o", "trace.log"};
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".rec") {
            command.insert(command.end(), {"-P", entry.path().filename().string()});
        }
    }
    command.insert(command.end(),
                   {"-e", "trace=read,pread64,readv,preadv,preadv2", RECTOOL_BINARY});
    command.insert(command.end(), args.begin(), args.end());
    // LeakSanitizer cannot work in a traced process.
    RunResult result = runProgram(command, dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
    reads = readsOf(readText(dir.file("trace.log")));
    fs::remove(dir.file("trace.log"));
    std::string err;
    for (const std::string& line : linesOf(result.err)) {
        if (!line.starts_with("strace: ") &&
            !line.starts_with(std::string(REC2TXT_STRACE) + ": ")) {
            err += line + "\n";
        }
    }
    result.err = err;
    return result;
}

// Whether a read lies within one of those that info --no-samples makes.
bool withinInfoReads(const Read& read, const std::vector<Read>& info) {
    for (const Read& allowed : info) {
        if (read.offset == allowed.offset && read.length <= allowed.length) {
            return true;
        }
    }
    return false;
}

// in.rec: two blocks, a gap of 1 s, a block, and a block that goes back to
// the first one's start, so that its segment's name is the first's;
// left.rec: a recording whose header lacks its format mark, which
// --salvage leaves out; and in.rec again under the name that {start}
// gives its first sample.
class RefusedExport : public testing::Test {
  protected:
    void SetUp() override {
        if (std::string(REC2TXT_STRACE).empty()) {
            GTEST_SKIP() << "strace is not installed";
        }
        const RunResult probe = runProgram({REC2TXT_STRACE, "-o", "/dev/null", "true"});
        if (probe.status != 0) {
            GTEST_SKIP() << "strace cannot trace here: " << probe.err;
        }
        Series series;
        series.block(20).block(20).shift(1000).block(20).shift(-7000).block(20);
        series.save(dir_.file("in.rec"));
        series.save(dir_.file("20251201T100000.000Z.rec"));
        HeaderFields unmarked = Series::defaultHeader();
        unmarked.headerCheck = 7;
        Series(kTen, unmarked).blocks(3, 20).save(dir_.file("left.rec"));
        for (const char* recording : {"in.rec", "20251201T100000.000Z.rec", "left.rec"}) {
            std::vector<Read> reads;
            static_cast<void>(runTraced(dir_, {"info", "--no-samples", recording}, reads));
            infoReads_.insert(infoReads_.end(), reads.begin(), reads.end());
        }
    }

    TempDir dir_;
    std::vector<Read> infoReads_;
};

struct Refusal {
    std::string name;
    std::vector<std::string> args;  // after "export"
    std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

const std::string kIsRecording = ": the output is the recording\n";
const std::string kClash =
    " are one file: two outputs of the run would write it; give them names of their own, such "
    "as with {segment} in --output-pattern\n";

const Refusal kRefusals[] = {
    {"OutputIsTheRecording", {"in.rec", "-o", "in.rec"}, "rectool: in.rec" + kIsRecording},
    {"OutputIsARecordingLeftOut",
     {"in.rec", "left.rec", "--salvage", "-o", "left.rec"},
     "rectool: left.rec: the file header lacks the format mark; left out\nrectool: left.rec" +
         kIsRecording},
    {"MseedIsTheRecording",
     {"--format", "mseed", "in.rec", "-o", "in.rec"},
     "rectool: in.rec" + kIsRecording},
    {"NameOfTheFirstSampleIsTheRecording",
     {"20251201T100000.000Z.rec", "--output-pattern", "{start}.rec"},
     "rectool: 20251201T100000.000Z.rec" + kIsRecording},
    {"SegmentsOfOneName",
     {"in.rec", "--gaps", "split", "-o", "out.csv"},
     "rectool: out-20251201T100000.000Z.csv (segment 3) and out-20251201T100000.000Z.csv "
     "(segment 1)" +
         kClash},
    {"SacSegmentsOfOneName",
     {"in.rec", "--format", "sac", "--channels", "1", "--output-pattern", "x{start}.sac"},
     "rectool: x20251201T100000.000Z.sac (XX.STA..BH1 of segment 3) and "
     "x20251201T100000.000Z.sac (XX.STA..BH1 of segment 1)" +
         kClash},
    {"GapInATableWithoutTimes",
     {"in.rec", "--time", "none", "-o", "out.csv"},
     "rectool: the window holds a gap or an overlap, which a table without a time column "
     "cannot show; choose --gaps split or a --time column\n"},
    {"StationCode",
     {"in.rec", "--format", "mseed", "--station", "ab-1", "-o", "out.mseed"},
     "rectool: --station \"ab-1\": a station code is 1 to 5 upper-case letters (A-Z) or "
     "digits\n"},
    {"TxtIsTheRecording",
     {"in.rec", "--format", "txt", "--channels", "1", "-o", "in.rec"},
     "rectool: in.rec" + kIsRecording},
    {"TxtWindowOnAnotherDay",
     {"in.rec", "--format", "txt", "--channels", "1", "--start", "2025-12-02T10:00:00Z", "-o",
      "out.txt"},
     "rectool: --start 2025-12-02T10:00:00.000Z: txt takes a window within the recording's "
     "first day, 2025-12-01, as rec2txt does\n"},
};

class RefusedExports : public RefusedExport, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedExports, HaveReadNoSamplesAndWrittenNothing) {
    const DirSnapshot before = snapshot(dir_.path());
    std::vector<std::string> args{"export"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::vector<Read> reads;
    const RunResult result = runTraced(dir_, args, reads);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(reads.empty());
    for (const Read& read : reads) {
        EXPECT_TRUE(withinInfoReads(read, infoReads_))
            << read.length << " bytes at " << read.offset << " are more than info blocks";
    }
    EXPECT_EQ(snapshot(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Plans, RefusedExports, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& param) {
                             return param.param.name;
                         });

// The check sees samples read: an export that runs reads its blocks'
// samples, which lie outside every read of info --no-samples.
TEST_F(RefusedExport, TheCheckSeesTheSamplesThatAnExportReads) {
    std::vector<Read> reads;
    const RunResult result = runTraced(dir_, {"export", "in.rec", "-o", "out.csv"}, reads);
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t samples = 0;
    for (const Read& read : reads) {
        if (!withinInfoReads(read, infoReads_)) {
            ++samples;
        }
    }
    EXPECT_EQ(samples, 4U);
}

}  // namespace
