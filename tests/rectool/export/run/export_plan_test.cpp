// The plan of an export is a plain value: built from the options of
// `rectool export` (or, for the module's write(), from a set opened
// already), it holds the recordings, the channels, the window on full
// times, the outputs and the format's settings, and a refusal leaves none.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "rectool/export/run/export_plan.h"
#include "rectool/support/recordings.h"
#include "support/run_binary.h"

namespace {

using rectool::ExportFormat;
using rectool::ExportOptions;
using rectool::ExportPlan;
using rectool::WalkPlan;

// What a plan refused, kept instead of printed.
class KeptReport final : public rectool::ExportReport {
  public:
    // Refusals pile up in the order they come, so one report can serve several plans and be
    // compared as a whole list.
    void refused(const std::string& text) override { refusals.push_back(text); }
    std::vector<std::string> refusals;
};

class ExportPlanTest : public testing::Test {
  protected:
    void SetUp() override {
        Series().blocks(3, 20).save(dir_.file("in.rec"));
        // With this header check the file is one that a salvaging plan leaves out of its set,
        // while still naming it among the recordings.
        HeaderFields unmarked = Series::defaultHeader();
        unmarked.headerCheck = 7;
        Series(kTen, unmarked).block(20).save(dir_.file("left.rec"));
    }

    // Completes the names with the temporary folder, so a plan's paths can be compared with
    // dir_.file() of the same name.
    ExportOptions options(std::vector<std::string> files) const {
        ExportOptions given;
        for (std::string& file : files) {
            given.files.push_back(dir_.file(file));
        }
        given.progress = false;
        return given;
    }

    TempDir dir_;
    KeptReport report_;
};

TEST_F(ExportPlanTest, OfACsvExportHoldsTheWindowOnFullTimesAndThePatternOfItsSegments) {
    ExportOptions given = options({"in.rec"});
    // The order given is kept: 2 comes before 1 in the plan as well.
    given.channels = "2,1";
    given.start = "10:00:01";
    given.end = "10:00:03.5";
    given.gaps = rectool::GapMode::split;
    given.output = dir_.file("out.csv");
    std::optional<ExportPlan> plan = rectool::planExport(given, report_);
    ASSERT_TRUE(plan);
    const auto& walk = std::get<WalkPlan>(*plan);
    EXPECT_EQ(walk.set.members.size(), 1U);
    EXPECT_EQ(walk.recordings, std::vector<std::string>{dir_.file("in.rec")});
    EXPECT_EQ(walk.channels, (std::vector<std::int32_t>{2, 1}));
    // Samples lie 100 ms apart, so both bounds fall on sample times. The times of day are placed
    // on the recording's own day, giving kTen plus 1000 and plus 3500 ms.
    EXPECT_EQ(walk.window.start, kTen + 1000);
    EXPECT_EQ(walk.window.end, kTen + 3500);
    EXPECT_FALSE(walk.salvage);
    const auto& table = std::get<rectool::TableSettings>(walk.settings);
    // Split segments cannot share one name, so the plain output name gains {start} before its
    // extension: out.csv becomes out-{start}.csv.
    EXPECT_EQ(table.pattern, dir_.file("out-{start}.csv"));
    EXPECT_FALSE(table.perChannel);
    EXPECT_TRUE(report_.refusals.empty());
}

TEST_F(ExportPlanTest, OfMiniSeedHoldsTheCodesAndEveryRecordingNamedThoughLeftOut) {
    ExportOptions given = options({"in.rec", "left.rec"});
    given.format = ExportFormat::mseed;
    given.salvage = true;
    given.station = "KW03";
    given.recordLength = 512;
    given.output = dir_.file("out.mseed");
    std::optional<ExportPlan> plan = rectool::planExport(given, report_);
    ASSERT_TRUE(plan);
    const auto& walk = std::get<WalkPlan>(*plan);
    EXPECT_EQ(walk.set.members.size(), 1U);
    // Of the two files named, one is a member and the other is counted here; the list of
    // recordings below still holds both.
    EXPECT_EQ(walk.set.leftOut, 1U);
    EXPECT_EQ(walk.recordings,
              (std::vector<std::string>{dir_.file("in.rec"), dir_.file("left.rec")}));
    // Neither bound was given, and both stay unset rather than taking the recording's first and
    // last time.
    EXPECT_FALSE(walk.window.start || walk.window.end);
    const auto& field = std::get<rectool::FieldSettings>(walk.settings);
    // No network was given, so the default XX stands beside the station that was.
    EXPECT_EQ(field.station.network, "XX");
    EXPECT_EQ(field.station.station, "KW03");
    EXPECT_EQ(field.station.codes().channels, (std::vector<std::string>{"BH1", "BH2"}));
    EXPECT_EQ(field.recordLength, 512);
    EXPECT_EQ(field.output, dir_.file("out.mseed"));
}

TEST_F(ExportPlanTest, OfTxtHoldsItsFilesAndTheCountOfItsCountingPass) {
    ExportOptions given = options({"in.rec"});
    given.format = ExportFormat::txt;
    given.start = "10:00:01";
    given.outputPattern = dir_.file("ch{channel}.txt");
    std::optional<ExportPlan> plan = rectool::planExport(given, report_);
    ASSERT_TRUE(plan);
    // For txt the variant holds a TxtPlan instead of a WalkPlan, with {channel} already filled in:
    // one path per channel, in channel order.
    const auto& txt = std::get<rectool::TxtPlan>(*plan);
    EXPECT_EQ(txt.job.paths,
              (std::vector<std::string>{dir_.file("ch1.txt"), dir_.file("ch2.txt")}));
    // Milliseconds of the day: 10 h are 36000000, and one second more makes 36001000.
    EXPECT_EQ(txt.job.window.startTime, 36001000U);
    // Three blocks of 20 samples at 10 per second from 10:00:00.
    EXPECT_EQ(txt.count, 50U);
}

TEST_F(ExportPlanTest, OfTheModulesWriteComesFromTheSetItOpened) {
    rec2txt::Result<rec2txt::Recording> recording = rec2txt::Recording::open(dir_.file("in.rec"));
    ASSERT_TRUE(recording);
    auto set = rectool::setOfOpenRecording(dir_.file("in.rec"), *recording);
    ASSERT_TRUE(set);
    rectool::FieldExport request;
    request.format = ExportFormat::sac;
    request.output = dir_.file("{channel}.{segment}.sac");
    rectool::WindowTexts window;
    window.start = toolkit::TimeText{kTen + 2000, std::nullopt};
    // The set moves into the plan, so it must not be used after this call.
    const std::optional<WalkPlan> plan = rectool::planFieldExport(
        std::move(*set), {dir_.file("in.rec")}, {2}, request, window, false, false, report_);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->window.start, kTen + 2000);
    // The code follows the number of the channel, not its place in the selection, which would give
    // BH1.
    EXPECT_EQ(std::get<rectool::FieldSettings>(plan->settings).station.codes().channels,
              std::vector<std::string>{"BH2"});
}

TEST_F(ExportPlanTest, RefusedLeavesNoPlanAndSaysWhy) {
    ExportOptions given = options({"in.rec"});
    given.format = ExportFormat::sac;
    given.channelCodes = "HHZ";
    // Both refusals go to the same report, so the list compared below also fixes their order and
    // shows that neither adds a second message.
    EXPECT_FALSE(rectool::planExport(given, report_));
    ExportOptions twice = options({"in.rec"});
    twice.output = dir_.file("in.rec");
    EXPECT_FALSE(rectool::planExport(twice, report_));
    EXPECT_EQ(report_.refusals,
              (std::vector<std::string>{
                  "--channel-codes \"HHZ\": 1 code for 2 channels: give one per selected "
                  "channel, in the order of --channels",
                  dir_.file("in.rec") + ": the output is the recording"}));
}

}  // namespace
