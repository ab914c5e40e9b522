// Sample times that never drift: a recording at 100 per second whose
// 5-s blocks start off the end of the block before by a few milliseconds,
// +4, +7, -3 and +9 ms, then 20 blocks each 5 ms late. No sample of any output lies more
// than half an interval (5 ms) from its full time: every miniSEED record,
// read back one by one by libmseed, and every SAC file, of rectool's and of
// mseed2sac's, whose traces are those of the time steps that info reports.
// csv's times and segments are those of before, and a rate that does not
// divide 1000 keeps its records' full times.

#include <gtest/gtest.h>
#include <libmseed.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "rectool/support/field_checks.h"
#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/sac_reader.h"
#include "support/text_file.h"

namespace {

const std::string kMseed2sac = RECTOOL_MSEED2SAC;

constexpr std::int32_t kMs = 10;
constexpr std::int32_t kPerBlock = 500;

// The recording, and the full time of each of its samples in order.
struct Stepped {
    std::vector<std::int64_t> blockStarts;
    std::int64_t timeOf(std::int64_t sample) const {
        return blockStarts[static_cast<std::size_t>(sample / kPerBlock)] + sample % kPerBlock * kMs;
    }
    std::int64_t samples() const {
        return static_cast<std::int64_t>(blockStarts.size()) * kPerBlock;
    }
};

HeaderFields headerOf(std::int32_t rate, std::int32_t channels) {
    HeaderFields header;
    header.sampleRate = rate;
    header.samplesPerSecond = rate * channels;
    header.numChannels = channels;
    return header;
}

Stepped saveStepped(const std::string& path) {
    Series series(kTen, headerOf(100, 2));
    Stepped stepped;
    // How much later than the end of the block before each block starts.
    std::vector<std::int64_t> shifts{0, 4, 7, -3, 9};
    shifts.resize(25, 5);
    for (const std::int64_t shift : shifts) {
        series.shift(shift);
        stepped.blockStarts.push_back(series.next());
        series.block(kPerBlock);
    }
    series.save(path);
    return stepped;
}

// Where a trace of implied times begins anew: at the blocks whose start
// lies more than 5 ms from the time the trace before implies.
// The 20 blocks 5 ms late step every second block, as the delays add up.
const std::vector<std::uint64_t> kStepBlocks{3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25};

void expectWithinHalfAnInterval(std::int64_t implied, std::int64_t full, const std::string& what) {
    EXPECT_LE(2 * std::llabs(implied - full), kMs) << what << ": " << implied << " for " << full;
}

// Samples of one channel in time order, each at its implied time, checked
// against the sample they are.
class ChannelCheck {
  public:
    ChannelCheck(const Stepped& stepped, std::int32_t channel)
        : stepped_(stepped), channel_(channel) {}
    void take(std::int64_t impliedMs, std::int32_t value) {
        ASSERT_LT(next_, stepped_.samples());
        EXPECT_EQ(value, Series::valueOf(next_, channel_)) << "sample " << next_;
        expectWithinHalfAnInterval(impliedMs, stepped_.timeOf(next_),
                                   "sample " + std::to_string(next_));
        ++next_;
    }
    std::int64_t taken() const { return next_; }

  private:
    const Stepped& stepped_;
    std::int32_t channel_;
    std::int64_t next_ = 0;
};

void expectSacFilesOfTheSteps(std::vector<sac::File> files, const Stepped& stepped) {
    std::sort(files.begin(), files.end(), [](const sac::File& a, const sac::File& b) {
        return a.field(sac::KCMPNM) != b.field(sac::KCMPNM)
                   ? a.field(sac::KCMPNM) < b.field(sac::KCMPNM)
                   : a.startMs() < b.startMs();
    });
    std::map<std::string, ChannelCheck> checks{{"HH1", {stepped, 1}}, {"HH2", {stepped, 2}}};
    std::map<std::string, std::size_t> perChannel;
    for (const sac::File& file : files) {
        ChannelCheck& check = checks.at(file.field(sac::KCMPNM));
        ++perChannel[file.field(sac::KCMPNM)];
        const std::vector<std::int16_t> samples = field::samplesOf(file);
        for (std::size_t n = 0; n < samples.size(); ++n) {
            check.take(file.startMs() + static_cast<std::int64_t>(n) * kMs, samples[n]);
        }
    }
    for (const auto& [code, check] : checks) {
        EXPECT_EQ(check.taken(), stepped.samples()) << code;
        EXPECT_EQ(perChannel[code], kStepBlocks.size() + 1) << code;
    }
}

RunResult exportRun(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return runRectool(args, dir.path());
}

class TimeSteps : public testing::TestWithParam<std::string> {};

TEST_P(TimeSteps, LeaveEveryMseedSampleWithinHalfAnIntervalOfItsTime) {
    TempDir dir;
    const Stepped stepped = saveStepped(dir.file("a.rec"));
    const RunResult run = exportRun(dir, {"--format", "mseed", "--encoding", GetParam(),
                                          "--record-length", "512", "-o", "a.mseed", "a.rec"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("time step of 11 ms between blocks 2 and 3, at "
                           "2025-12-01T10:00:10.011Z; a trace of the times before would put it "
                           "at 2025-12-01T10:00:10.000Z, so a new one begins\n"),
              std::string::npos)
        << run.err;
    std::vector<std::uint8_t> bytes = readFile(dir.file("a.mseed"));
    std::map<std::string, ChannelCheck> checks{{"HH1", {stepped, 1}}, {"HH2", {stepped, 2}}};
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
        MSRecord* record = nullptr;
        ASSERT_EQ(msr_parse(reinterpret_cast<char*>(bytes.data() + at), 512, &record, 512, 1, 0),
                  MS_NOERROR)
            << "record at " << at;
        ASSERT_EQ(record->sampletype, 'i');
        const std::int64_t startMs = record->starttime / (HPTMODULUS / 1000);
        ChannelCheck& check = checks.at(record->channel);
        const auto* values = static_cast<const std::int32_t*>(record->datasamples);
        for (std::int64_t n = 0; n < record->numsamples; ++n) {
            check.take(startMs + n * kMs, values[n]);
        }
        msr_free(&record);
    }
    for (const auto& [code, check] : checks) {
        EXPECT_EQ(check.taken(), stepped.samples()) << code;
    }
    if (!kMseed2sac.empty()) {
        expectSacFilesOfTheSteps(field::throughMseed2sac(kMseed2sac, bytes), stepped);
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, TimeSteps, testing::Values("steim2", "int32"));

TEST(TimeStepsInSac, BeginANewFileAtEachStep) {
    TempDir dir;
    const Stepped stepped = saveStepped(dir.file("a.rec"));
    const RunResult run = exportRun(dir, {"--format", "sac", "a.rec"});
    ASSERT_EQ(run.status, 0) << run.err;
    expectSacFilesOfTheSteps(field::sacFilesIn(dir.path()), stepped);
    EXPECT_TRUE(std::filesystem::exists(dir.file("XX.STA..HH1.D.2025.335.100010.SAC")));
}

TEST(TimeStepsInInfo, AreListedWithTheirSizes) {
    TempDir dir;
    saveStepped(dir.file("a.rec"));
    const RunResult json = runRectool({"info", "--json", "--no-samples", "a.rec"}, dir.path());
    EXPECT_EQ(json.status, 0) << json.err;
    std::string expected = "\"time_steps\": [";
    for (const std::uint64_t block : kStepBlocks) {
        const int step = block == 3 ? 11 : block == 5 ? 6 : 10;
        expected += std::string(block == 3 ? "" : ",") +
                    "\n        {\n          \"before_block\": " + std::to_string(block) +
                    ",\n          \"step_ms\": " + std::to_string(step) + "\n        }";
    }
    EXPECT_NE(json.out.find(expected + "\n      ],"), std::string::npos) << json.out;
    const RunResult text = runRectool({"info", "--no-samples", "a.rec"}, dir.path());
    EXPECT_NE(text.out.find("Gaps: 0\nOverlaps: 0\nTime steps: 12, largest 11 ms\n"
                            "  block 3: +11 ms off the time its stretch implies\n"
                            "  block 5: +6 ms off the time its stretch implies\n"),
              std::string::npos)
        << text.out;
    const RunResult page = runRectool({"view", "a.rec", "-o", "a.html"}, dir.path());
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_NE(readText(dir.file("a.html")).find("12 time steps (largest 11 ms)"),
              std::string::npos);
}

// csv writes each sample at its full time, in one segment: its times and
// segments are those of before, with nothing said of the steps.
TEST(TimeStepsInCsv, LeaveItsTimesAndSegments) {
    TempDir dir;
    const Stepped stepped = saveStepped(dir.file("a.rec"));
    const RunResult run = exportRun(dir, {"--channels", "1", "--gaps", "split", "--time", "epoch",
                                          "--output-pattern", "{segment}.csv", "a.rec"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string csv = readText(dir.file("1.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("2.csv")));
    for (const std::int64_t sample : {std::int64_t{1000}, std::int64_t{12345}}) {
        const std::int64_t ms = stepped.timeOf(sample);
        const std::string row = std::to_string(ms / 1000) + "." +
                                std::string(3 - std::to_string(ms % 1000).size(), '0') +
                                std::to_string(ms % 1000) + "," +
                                std::to_string(Series::valueOf(sample, 1)) + "\n";
        EXPECT_NE(csv.find("\n" + row), std::string::npos) << row;
    }
}

// At 3 per second the samples lie 333 ms apart on the full times, and the
// blocks of a recorder 60 s: the times drift from the rate, no time steps
// are found, each record starts at the full time of its first sample, and
// each channel is one SAC file.
TEST(TimeStepsAtARateThatDoesNotDivide1000, AreNotLookedFor) {
    TempDir dir;
    Series series(kTen, headerOf(3, 1));
    std::vector<std::int64_t> starts;
    for (int b = 0; b < 4; ++b) {
        starts.push_back(series.next());
        series.block(180).shift(60);  // 180 samples of 333 ms, then the 60 ms to the minute
    }
    series.save(dir.file("a.rec"));
    const RunResult info = runRectool({"info", "--no-samples", "a.rec"}, dir.path());
    EXPECT_NE(info.out.find("\nTime steps: 0\n"), std::string::npos) << info.out;
    const RunResult mseed = exportRun(dir, {"--format", "mseed", "--encoding", "int32",
                                            "--record-length", "256", "-o", "a.mseed", "a.rec"});
    ASSERT_EQ(mseed.status, 0) << mseed.err;
    EXPECT_EQ(mseed.err, "");
    const std::vector<std::uint8_t> bytes = readFile(dir.file("a.mseed"));
    std::int64_t sample = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 256) {
        const field::Record record = field::recordAt(bytes.data() + at);
        EXPECT_EQ(record.startMs,
                  starts[static_cast<std::size_t>(sample / 180)] + sample % 180 * 333)
            << "record at " << at;
        sample += record.samples;
    }
    EXPECT_EQ(sample, 720);
    const RunResult sac = exportRun(dir, {"--format", "sac", "a.rec"});
    ASSERT_EQ(sac.status, 0) << sac.err;
    EXPECT_EQ(field::sacFilesIn(dir.path()).size(), 1U);
}

// Over a timeline the stretch goes on from one recording to the next: a
// recording that starts 7 ms late steps, and the merged report, its JSON and
// the page say where.
TEST(TimeStepsInATimeline, GoOnFromOneRecordingToTheNext) {
    TempDir dir;
    Series(kTen, headerOf(100, 1)).blocks(2, kPerBlock).save(dir.file("a.rec"));
    Series(kTen + 10007, headerOf(100, 1)).blocks(2, kPerBlock).save(dir.file("b.rec"));
    const RunResult text =
        runRectool({"info", "--merge", "--no-samples", "a.rec", "b.rec"}, dir.path());
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Time steps: 1, largest 7 ms\n"
                            "  b.rec block 1: +7 ms off the time its stretch implies\n"),
              std::string::npos)
        << text.out;
    const RunResult json =
        runRectool({"info", "--merge", "--json", "--no-samples", "a.rec", "b.rec"}, dir.path());
    EXPECT_NE(json.out.find("\"time_steps\": [\n      {\n        \"recording\": \"b.rec\",\n"
                            "        \"before_block\": 1,\n        \"step_ms\": 7\n      }\n    ]"),
              std::string::npos)
        << json.out;
    const RunResult page = runRectool({"view", "a.rec", "b.rec", "-o", "t.html"}, dir.path());
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_NE(readText(dir.file("t.html")).find("1 time step (largest 7 ms)"), std::string::npos);
}

}  // namespace
